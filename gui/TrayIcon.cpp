/*
 * Wraps Qt's system tray icon. The base class holds the image, tip and size. TTrayIcon keeps the
 * wanted visibility apart from the actual registration: a timer started by SetVisible(true) runs
 * CheckTray, which makes a new QSystemTrayIcon whenever a notification area is available and none
 * is registered, and drops the registration when the area disappears.
 */
#include "gui/TrayIcon.h"

#include "gui/Icons.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cmath>
#include <stdexcept>
#include <string>

namespace corvane {

TCustomTrayIcon::TCustomTrayIcon(QObject* owner) : QObject(owner)
{
    const int logical = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
    // Rounded to whole device pixels, e.g. 16 logical at ratio 1.5 gives 24.
    const int size = static_cast<int>(std::lround(logical * qApp->devicePixelRatio()));
    IconSize_ = QSize(size, size);
    Tip_ = QGuiApplication::applicationDisplayName();
}

void TCustomTrayIcon::DrawIcon(const char* resource)
{
    const QPixmap exact = SvgPixmap(resource, IconSize_.width(), IconSize_.height());
    // A null pixmap means the resource could not be rendered; the icon is never left blank without
    // notice.
    if (exact.isNull())
        throw std::runtime_error(std::string("The image resource ") + resource + " is missing or unreadable.");
    QIcon icon = SvgIcon(resource);
    // The exact-size rendering is added so the icon has an image at precisely IconSize_.
    icon.addPixmap(exact);
    SetIcon(icon);
}

void TCustomTrayIcon::SetIcon(const QIcon& icon)
{
    Icon_ = icon;
    UpdateIcon();
}

bool TCustomTrayIcon::IsSupported()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

TTrayIcon::TTrayIcon(QObject* owner, std::function<bool()> trayAvailable)
    : TCustomTrayIcon(owner), TrayAvailable_(std::move(trayAvailable))
{
    if (!TrayAvailable_)
        TrayAvailable_ = [] { return TCustomTrayIcon::IsSupported(); };
    // Parented to this object, so the timer is deleted with it.
    Poll_ = new QTimer(this);
    Poll_->setInterval(PollIntervalMs);
    connect(Poll_, &QTimer::timeout, this, &TTrayIcon::CheckTray);
}

TTrayIcon::~TTrayIcon()
{
    // Removed from the notification area before the owner goes.
    delete Shown_;
    // Deleted at once rather than later, since the event loop may not run again for this object.
    Shown_ = nullptr;
}

void TTrayIcon::SetVisible(bool value)
{
    if (value == Visible_)
        return;
    Visible_ = value;
    if (value) {
        Poll_->start();
        // Checks at once instead of waiting up to PollIntervalMs for the first tick.
        CheckTray();
    } else {
        Poll_->stop();
        if (Shown_)
            RemoveIcon();
    }
}

void TTrayIcon::CheckTray()
{
    const bool available = TrayAvailable_();
    if (Shown_ && !available)
        RemoveIcon(); // its host is gone; a new host needs a new registration
    else if (!Shown_ && available && Visible_)
        AddIcon();
}

void TTrayIcon::UpdateIcon()
{
    if (Shown_)
        Shown_->setIcon(Icon_);
}

void TTrayIcon::AddIcon()
{
    Shown_ = new QSystemTrayIcon(Icon_, this);
    Shown_->setToolTip(Tip_);
    Shown_->setContextMenu(PopupMenu);
    connect(Shown_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A double click is a click that brought the window already; the
        // context menu is Qt's to show.
        if (reason == QSystemTrayIcon::Trigger && OnClick)
            OnClick();
    });
    Shown_->show();
}

void TTrayIcon::RemoveIcon()
{
    Shown_->hide();
    // Clearing Shown_ makes Registered() false and lets the next CheckTray register anew.
    Shown_->deleteLater();
    Shown_ = nullptr;
}

}
