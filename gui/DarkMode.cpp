#include "gui/DarkMode.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace corvane {

namespace {

// Written once by the first Enable() on the user-interface thread, read after.
TDarkPalette ThePalette{};

TColorRef FromQColor(const QColor& colour)
{
    return RGBColor(colour.red(), colour.green(), colour.blue());
}

}

QColor ToQColor(TColorRef colour)
{
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>(colour >> 8 & 0xFF), static_cast<int>(colour >> 16 & 0xFF));
}

TDarkMode::TDarkMode(QObject* owner) : QObject(owner) {}

bool TDarkMode::IsSupported()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
           QStyleFactory::keys().contains(QStringLiteral("Fusion"), Qt::CaseInsensitive);
}

TDarkPalette TDarkMode::MakeDarkPalette(const QPalette& system)
{
    const TColorRef grey = RGBColor(53, 53, 53);
    const TColorRef panel = RGBColor(42, 42, 42);
    const TColorRef white = RGBColor(255, 255, 255);
    const TColorRef blue = RGBColor(42, 130, 218);
    TDarkPalette p{};
    p[0] = grey; // scroll bar
    p[1] = grey; // desktop
    p[2] = blue; // active caption
    p[3] = grey; // inactive caption
    p[4] = panel; // menu
    p[5] = panel; // window
    p[6] = RGBColor(20, 20, 20); // window frame
    p[7] = white; // menu text
    p[8] = white; // window text
    p[9] = white; // caption text
    p[10] = grey; // active border
    p[11] = grey; // inactive border
    p[12] = grey; // application workspace
    p[13] = blue; // highlight
    p[14] = white; // highlight text
    p[15] = grey; // button face
    p[16] = RGBColor(35, 35, 35); // button shadow
    p[17] = RGBColor(160, 160, 160); // grey text
    p[18] = white; // button text
    p[19] = white; // inactive caption text
    p[20] = RGBColor(66, 66, 66); // button highlight
    p[21] = RGBColor(20, 20, 20); // 3-D dark shadow
    p[22] = RGBColor(40, 40, 40); // 3-D light
    p[23] = grey; // tool-tip text: stays dark on light
    p[24] = white; // tool-tip background
    p[25] = 0; // no colour of its own
    p[26] = RGBColor(66, 66, 66); // hot-tracked item
    // The caption gradients stay the platform's own.
    p[27] = FromQColor(system.color(QPalette::Active, QPalette::Highlight));
    p[28] = FromQColor(system.color(QPalette::Inactive, QPalette::Window));
    p[29] = blue; // menu highlight
    p[30] = panel; // menu bar
    p[31] = grey;
    return p;
}

QPalette TDarkMode::DarkQPalette(const TDarkPalette& c)
{
    const auto colour = [&c](EDarkColor index) { return ToQColor(c[index]); };
    QPalette palette;
    const std::pair<QPalette::ColorRole, EDarkColor> roles[] = {
        {QPalette::Window, dcBtnFace},
        {QPalette::WindowText, dcWindowText},
        {QPalette::Base, dcWindow},
        {QPalette::AlternateBase, dcBtnFace},
        {QPalette::Text, dcWindowText},
        {QPalette::Button, dcBtnFace},
        {QPalette::ButtonText, dcBtnText},
        {QPalette::BrightText, dcHighlightText},
        {QPalette::Light, dcBtnHighlight},
        {QPalette::Midlight, dcLight3D},
        {QPalette::Mid, dcBtnShadow},
        {QPalette::Dark, dcBtnShadow},
        {QPalette::Shadow, dcDkShadow3D},
        {QPalette::Highlight, dcHighlight},
        {QPalette::HighlightedText, dcHighlightText},
        // The dark palette's hot-tracking grey would hide links; the highlight blue reads well.
        {QPalette::Link, dcHighlight},
        {QPalette::LinkVisited, dcHighlight},
        {QPalette::ToolTipBase, dcInfoBk},
        {QPalette::ToolTipText, dcInfoText},
        {QPalette::PlaceholderText, dcGrayText},
    };
    for (const auto& [role, index] : roles)
        palette.setColor(role, colour(index));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, colour(dcGrayText));
    palette.setColor(QPalette::Disabled, QPalette::Highlight, colour(dcBtnHighlight));
    return palette;
}

void TDarkMode::Enable()
{
    if (Enabled_ || !IsSupported())
        return;
    ThePalette = MakeDarkPalette(QApplication::palette());
    // The style first: setting a style resets the palette to the style's own.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(DarkQPalette(ThePalette));
    Enabled_ = true;
}

const TDarkPalette& TDarkMode::DarkPalette()
{
    return ThePalette;
}

TColorRef TDarkMode::WindowColor()
{
    return ThePalette[dcWindow];
}

TColorRef TDarkMode::TextColor()
{
    return ThePalette[dcWindowText];
}

}
