#include "gui/QtUpdateUi.h"

#include "gui/UpdateWindow.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace corvane {

void TQtUpdateUi::ShowMessage(const std::string& text, const std::string& caption, EMessageIcon icon)
{
    QMessageBox box(icon == EMessageIcon::Error ? QMessageBox::Critical : QMessageBox::Information,
                    QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok, Parent_);
    box.exec();
}

void TQtUpdateUi::ShowUpdateDialog(const TUpdateDialogContent& content, const std::function<void()>& downloadClick)
{
    TUpdateWindow window(content, downloadClick, Parent_);
    window.exec();
}

void TQtUpdateUi::OpenURL(const std::string& url)
{
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

}
