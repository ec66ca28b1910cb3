#pragma once
#include <QObject>
#include <QPalette>

#include <array>
#include <cstdint>

namespace corvane {

// A colour as red in the low byte, then green, then blue.
using TColorRef = std::uint32_t;

constexpr TColorRef RGBColor(int red, int green, int blue)
{
    return static_cast<TColorRef>(red) | static_cast<TColorRef>(green) << 8 | static_cast<TColorRef>(blue) << 16;
}

// The dark colours by the classic system colour index (0 scroll bar ... 31).
using TDarkPalette = std::array<TColorRef, 32>;

// Indexes of the dark palette that the program reads.
enum EDarkColor : int {
    dcWindow = 5,
    dcWindowText = 8,
    dcHighlight = 13,
    dcHighlightText = 14,
    dcBtnFace = 15,
    dcBtnShadow = 16,
    dcGrayText = 17,
    dcBtnText = 18,
    dcBtnHighlight = 20,
    dcDkShadow3D = 21,
    dcLight3D = 22,
    dcInfoText = 23,
    dcInfoBk = 24,
};

// Dark mode of the program's windows: the Fusion style with a dark palette
// for the whole application. Switched on once, while the main window is
// created and before any other window exists; it stays on until the program
// ends (a change of the setting takes effect at the next start).
class TDarkMode : public QObject {
    Q_OBJECT
public:
    explicit TDarkMode(QObject* owner = nullptr);

    // Dark mode can be switched on: the application's style can be replaced,
    // which holds for every widget application.
    static bool IsSupported();

    // Fills the palette, then gives the application the Fusion style and the
    // dark palette. Does nothing when not supported or already done by this
    // instance.
    void Enable();
    bool Enabled() const { return Enabled_; }

    // The dark palette; all 0 until the first Enable().
    static const TDarkPalette& DarkPalette();
    // The window and window-text colours of the dark palette (0 before Enable()).
    static TColorRef WindowColor();
    static TColorRef TextColor();

    // The dark palette's values; `system` (the palette in force before) gives
    // the two caption gradient entries, which stay the platform's own.
    static TDarkPalette MakeDarkPalette(const QPalette& system);
    // The application palette made of the dark palette's colours.
    static QPalette DarkQPalette(const TDarkPalette& colours);

private:
    bool Enabled_ = false;
};

QColor ToQColor(TColorRef colour);

}
