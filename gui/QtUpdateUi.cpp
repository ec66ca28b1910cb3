#include "gui/QtUpdateUi.h"

#include "gui/ErrorBox.h"
#include "gui/UpdateWindow.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>

namespace corvane {

void TQtUpdateUi::ShowMessage(const std::string& text, const std::string& caption, EMessageIcon icon)
{
    ShowMessageBox(Parent_, icon == EMessageIcon::Error ? QMessageBox::Critical : QMessageBox::Information,
                   QString::fromStdString(caption), QString::fromStdString(text));
}

void TQtUpdateUi::ShowUpdateDialog(const TUpdateDialogContent& content, const std::function<void()>& downloadClick)
{
    // Above the alert pop-up when one is open, like every box; on the heap,
    // since the pop-up frees itself (and its children) when a newer alert comes.
    QWidget* owner = BoxOwner(Parent_);
    QPointer<TUpdateWindow> window = new TUpdateWindow(content, downloadClick, owner);
    if (owner && owner != Parent_)
        window->setWindowFlag(Qt::WindowStaysOnTopHint);
    window->exec();
    delete window.data();
}

void TQtUpdateUi::OpenURL(const std::string& url)
{
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

}
