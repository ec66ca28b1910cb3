#pragma once
#include <QIcon>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>

class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace corvane {

// The program's icon in the desktop's notification area: shown while the
// settings keep the program there, a click brings the main window back, the
// context menu is the window's notification-area menu.
class TCustomTrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TCustomTrayIcon(QObject* owner);

    // The icon is meant to be in the notification area (false after creation).
    bool Visible() const { return Visible_; }
    virtual void SetVisible(bool value) = 0;
    // The image size: the style's small-icon size in device pixels, taken once
    // at creation, so a scaled display gets an image drawn at its own size.
    QSize GetIconSize() const { return IconSize_; }
    const QIcon& Icon() const { return Icon_; }
    // Replaces the image; a shown icon shows the new one.
    void SetIcon(const QIcon& icon);
    // The image drawn from an SVG resource at GetIconSize(), stretched to it,
    // together with the renderings at the sizes a panel may ask for.
    void DrawIcon(const char* resource);
    // The tip: the application's title when the icon was made.
    const QString& Tip() const { return Tip_; }

    // Shown on a request for the context menu; not owned.
    QMenu* PopupMenu = nullptr;
    // Runs on a click on the icon.
    std::function<void()> OnClick;

    // A notification area exists on this desktop now.
    static bool IsSupported();

protected:
    virtual void UpdateIcon() = 0;

    bool Visible_ = false;
    QSize IconSize_;
    QIcon Icon_;
    QString Tip_;
};

// The icon over Qt's system tray icon. A notification area may come and go
// with the desktop's panel: while the icon is meant to be shown it is looked
// for every few seconds, and a new one is registered when it (re)appears,
// since a host that restarts forgets the icons it had.
class TTrayIcon : public TCustomTrayIcon {
    Q_OBJECT
public:
    // `trayAvailable` answers whether a notification area exists now (the
    // default asks Qt).
    explicit TTrayIcon(QObject* owner, std::function<bool()> trayAvailable = {});
    ~TTrayIcon() override;

    void SetVisible(bool value) override;
    // Registers the icon when it is meant to be shown, a notification area
    // exists and the icon is not registered; forgets a registration whose
    // notification area has gone. Run by the timer.
    void CheckTray();
    // The icon is registered with the notification area.
    bool Registered() const { return Shown_ != nullptr; }
    // The registered icon (null when not registered).
    QSystemTrayIcon* SystemIcon() const { return Shown_; }

    static constexpr int PollIntervalMs = 3000;

protected:
    void UpdateIcon() override;
    // Registers and unregisters the icon (each a new system tray object).
    virtual void AddIcon();
    virtual void RemoveIcon();

private:
    std::function<bool()> TrayAvailable_;
    QSystemTrayIcon* Shown_ = nullptr;
    QTimer* Poll_ = nullptr;
};

}
