/*
 * Builds the modal update-found dialog from prepared texts. All sizes are given at 96 DPI and
 * scaled by px() to the screen's logical DPI. The download button's click runs the caller's action
 * and then accepts the dialog.
 */
#include "gui/UpdateWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace corvane {
namespace {

QString Text(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

TUpdateWindow::TUpdateWindow(const TUpdateDialogContent& content, std::function<void()> downloadClick,
                             QWidget* parent)
    : QDialog(parent), DownloadClick_(std::move(downloadClick))
{
    // Example: at 144 DPI the scale is 1.5, so px(10) is 15 and the window becomes 450 x 330.
    const double scale = logicalDpiX() / 96.0;
    auto px = [scale](int value) { return static_cast<int>(value * scale + 0.5); };
    const int spacing = px(10);

    setWindowTitle(Text(content.Title));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* icon = new QLabel(this);
    icon->setObjectName("imgIcon");
    const QIcon appIcon = QApplication::windowIcon();
    const QList<QSize> sizes = appIcon.availableSizes();
    // The icon's first available size is used when it has one; otherwise 32 pixels, scaled.
    icon->setPixmap(appIcon.pixmap(sizes.isEmpty() ? QSize(px(32), px(32)) : sizes.first()));
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    std::string headline = content.HeadlineFormat;
    // Only the first "%s" is replaced, and a format without one is shown unchanged.
    if (const auto at = headline.find("%s"); at != std::string::npos)
        headline.replace(at, 2, content.AppTitle);
    lbHeadline_ = new QLabel(Text(headline), this);
    lbHeadline_->setObjectName("lbHeadline");
    QFont bold = lbHeadline_->font();
    bold.setBold(true);
    lbHeadline_->setFont(bold);
    lbHeadline_->setWordWrap(true);
    lbHeadline_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    lbNewVersion_ = new QLabel(Text(content.NewVersionLabel + ": " + content.RemoteVersion), this);
    lbNewVersion_->setObjectName("lbNewVersion");
    lbYourVersion_ = new QLabel(Text(content.YourVersionLabel + ": " + content.LocalVersion), this);
    lbYourVersion_->setObjectName("lbYourVersion");
    // The remote version is whatever the server sent, over plain HTTP: text,
    // never markup that a label would render.
    for (QLabel* label : {lbHeadline_, lbNewVersion_, lbYourVersion_})
        label->setTextFormat(Qt::PlainText);

    btDownload_ = new QPushButton(Text(content.ButtonText), this);
    btDownload_->setObjectName("btDownload");
    btDownload_->setFixedHeight(px(40));
    btDownload_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Being the default button, Enter starts the download.
    btDownload_->setDefault(true);
    connect(btDownload_, &QPushButton::clicked, this, &TUpdateWindow::DownloadClicked);

    auto* upper = new QHBoxLayout;
    upper->setSpacing(spacing);
    upper->addWidget(icon, 0, Qt::AlignTop);
    upper->addWidget(lbHeadline_, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(spacing, spacing, spacing, spacing);
    layout->setSpacing(spacing);
    // Stretch factor 1 gives the icon and headline row all the height left over, so the version
    // lines and button keep their natural height at the bottom.
    layout->addLayout(upper, 1); // the upper part takes what the rows below leave
    layout->addWidget(lbNewVersion_);
    layout->addWidget(lbYourVersion_);
    layout->addWidget(btDownload_);

    setFixedSize(px(300), px(220));
    // Centred in the primary screen's available area, outside panels; with no screen, Qt's default
    // placement stays.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));
}

void TUpdateWindow::DownloadClicked()
{
    if (DownloadClick_)
        DownloadClick_();
    // Accepts only after the action has returned, so the dialog closes with the Accepted result.
    accept();
}

}
