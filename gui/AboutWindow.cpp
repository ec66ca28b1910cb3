#include "gui/AboutWindow.h"

#include "core/OnlineUpdate.h"
#include "corvane/Version.h"
#include "gui/Icons.h"
#include "gui/Translate.h"

#include <QDesktopServices>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QUrl>
#include <QVBoxLayout>

namespace corvane {

namespace {

constexpr const char* LegalNotice =
    "Warning: this computer program is protected by copyright law and international treaties. "
    "Unauthorized reproduction or distribution of this program, or any portion of it, may result "
    "in severe civil and criminal penalties, and will be prosecuted to the maximum extent possible "
    "under the law.";

} // namespace

// WebAddress is const, so it can only be set here, and FormCreate reads it at the end of this
// constructor.
TfmAbout::TfmAbout(QWidget* owner, const QString& webAddress) : TfmBaseDialog(owner), WebAddress(webAddress)
{
    setObjectName(QStringLiteral("fmAbout"));
    SetCaption(this, QStringLiteral("About"));
    SetClientSize(425, 325);

    // Zero outer margins; BorderWidth, from the base dialog, separates the top row from the group
    // box.
    auto* client = new QVBoxLayout(this);
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(BorderWidth);

    auto* top = new QHBoxLayout;
    top->setSpacing(BorderWidth);
    imLogo = new QLabel(this);
    imLogo->setFixedSize(48, 63);
    imLogo->setAlignment(Qt::AlignCenter);
    imLogo->setPixmap(SvgPixmap("MAIN_ICON_WINDOWS", 48, 48));
    top->addWidget(imLogo, 0, Qt::AlignVCenter);

    lbVersion = new QLabel(this);
    QFont bold = lbVersion->font();
    bold.setBold(true);
    lbVersion->setFont(bold);
    lbVersion->setTextFormat(Qt::PlainText);
    lbVersion->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A QLabel emits no click signal, so the dialog watches the label's events itself; without
    // this filter lbVersionClick is never reached.
    lbVersion->installEventFilter(this);
    top->addWidget(lbVersion, 1);
    // Stretch 1 gives the top row all the height that is left, because the group box below is
    // fixed at 147 pixels.
    client->addLayout(top, 1);

    gbInfo = new QGroupBox(this);
    gbInfo->setFixedHeight(147);
    auto* info = new QVBoxLayout(gbInfo);
    info->setContentsMargins(5, 5, 5, 5);
    lbInfo = new QLabel(gbInfo);
    lbInfo->setWordWrap(true);
    lbInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetCaption(lbInfo, QString::fromLatin1(LegalNotice));
    info->addWidget(lbInfo);
    client->addWidget(gbInfo);

    // Runs last because it writes into lbVersion, which must exist by then.
    FormCreate();
}

QString TfmAbout::DefaultWebAddress()
{
    return QString::fromStdString(TUpdateAddresses::FromEnvironment().PageURL);
}

QString TfmAbout::GetProductVersion()
{
    return QStringLiteral(CORVANE_VERSION);
}

QString TfmAbout::ProcessorName()
{
    return QStringLiteral(CORVANE_PROCESSOR);
}

void TfmAbout::FormCreate()
{
    QString text = LFormat(VersionTemplate, {QStringLiteral("Corvane"), GetProductVersion(), ProcessorName(),
                                             QString::number(CopyrightYear), WebAddress});
    // Without a configured address there is no third line and nothing to click.
    if (WebAddress.isEmpty())
        text = text.section(QStringLiteral("\r\n"), 0, 1);
    else
        lbVersion->setCursor(Qt::PointingHandCursor);
    lbVersion->setText(text);
}

bool TfmAbout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lbVersion && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        lbVersionClick();
        return true;
    }
    return TfmBaseDialog::eventFilter(watched, event);
}

void TfmAbout::lbVersionClick()
{
    // lbVersionClick is public and can be called without a click, so it repeats the empty-address
    // check.
    if (!WebAddress.isEmpty())
        OpenURL(WebAddress);
}

void TfmAbout::OpenURL(const QString& url)
{
    // A browser that does not open is not reported.
    QDesktopServices::openUrl(QUrl(url));
}

}
