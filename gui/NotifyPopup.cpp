/*
 * A stay-on-top popup lists found devices as IP and MAC rows. AddDevice fills Devices, one entry
 * per MAC text, and every show rebuilds the rows from that list, so devices added while the popup
 * is open appear at the next show. Each row holds only an index, its text comes through the tree's
 * callbacks, and the tree deletes rows through OnFreeNode. OK, Cancel, Escape and the window's
 * close button all end in close(). closeEvent calls OnClose, after which the dialog deletes
 * itself.
 */
#include "gui/NotifyPopup.h"

#include "gui/LazVirtualStringTree.h"
#include "gui/Translate.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdlib>

namespace corvane {

namespace {

// A row stands for the line of Devices at its position.
class TPopupRow final : public TNodeObject {
public:
    explicit TPopupRow(int index) : Index(index) {}
    // A position in Devices, checked on every lookup.
    const int Index;
};

// An index into the image list passed to the constructor.
constexpr int UnknownDeviceImage = 1;

}

TfmNotifyPopup::TfmNotifyPopup(QWidget* owner, QList<QIcon> images)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint)
{
    // Qt deletes the dialog once it is closed, so a pointer to it is not to be used after OnClose.
    setAttribute(Qt::WA_DeleteOnClose); // the close action is release
    setWindowTitle(QStringLiteral("Corvane"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    lbTitle = new QLabel(QStringLiteral("%s"), this);
    QFont bold = lbTitle->font();
    bold.setBold(true);
    lbTitle->setFont(bold);
    lbTitle->setContentsMargins(10, 10, 10, 10);
    // Plain text shows a title literally, with no markup read.
    lbTitle->setTextFormat(Qt::PlainText);
    layout->addWidget(lbTitle);

    stMainView = new TLazVirtualStringTree(this);
    stMainView->AddColumn(L("IP address"), 150);
    stMainView->AddColumn(L("MAC address"), 150);
    stMainView->SetTextOnlyColumn(1); // MAC addresses
    stMainView->SetImages(std::move(images));
    stMainView->SetOptions(tfCopyMenu | tfSaveMenu | tfMultiSelect | tfShowHeader);
    stMainView->OnGetText = [this](TNodeObject* node, int column) { return stMainViewGetText(node, column); };
    stMainView->OnGetImageIndex = [this](TNodeObject* node, int column) { return stMainViewGetImageIndex(node, column); };
    // The tree owns its rows and deletes each one when it frees it.
    stMainView->OnFreeNode = [](TNodeObject* node) { delete node; };
    auto* listBox = new QVBoxLayout;
    listBox->setContentsMargins(10, 10, 10, 10);
    listBox->addWidget(stMainView);
    layout->addLayout(listBox, 1);

    bpOkayCancel = new QDialogButtonBox(this);
    bpOkayCancel->setContentsMargins(12, 12, 12, 12);
    OKButton = bpOkayCancel->addButton(L("OK"), QDialogButtonBox::AcceptRole);
    HelpButton = bpOkayCancel->addButton(L("Help"), QDialogButtonBox::HelpRole);
    CancelButton = bpOkayCancel->addButton(L("Cancel"), QDialogButtonBox::RejectRole);
    // Cancel stays hidden; Escape still closes the popup through reject().
    CancelButton->hide();
    // Help is enabled only when a manual address can be built.
    HelpButton->setEnabled(!ManualPageUrl().isEmpty());
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    connect(HelpButton, &QPushButton::clicked, this, [this] { HelpButtonClick(); });
    auto* buttonBox = new QHBoxLayout;
    buttonBox->setContentsMargins(12, 12, 12, 12);
    buttonBox->setSpacing(10);
    buttonBox->addWidget(bpOkayCancel);
    layout->addLayout(buttonBox);

    resize(479, 241);
}

TfmNotifyPopup::~TfmNotifyPopup()
{
    // Clearing frees every row through OnFreeNode while the tree still exists.
    stMainView->Clear();
}

void TfmNotifyPopup::SetTitle(const QString& text)
{
    lbTitle->setText(text);
}

void TfmNotifyPopup::AddDevice(const QString& ipText, const QString& macText)
{
    // A repeated MAC text replaces the IP and keeps its place. Adding the same MAC with two IPs in
    // turn leaves one row with the later IP.
    for (auto& [name, value] : Devices)
        if (name == macText) {
            value = ipText;
            return;
        }
    Devices.emplace_back(macText, ipText);
}

void TfmNotifyPopup::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfmNotifyPopup::FormShow()
{
    // Clearing first keeps a second show from doubling the rows.
    stMainView->Clear();
    for (int i = 0; i < static_cast<int>(Devices.size()); ++i)
        stMainView->AddNode(new TPopupRow(i));
}

QString TfmNotifyPopup::stMainViewGetText(TNodeObject* node, int column) const
{
    const auto* row = dynamic_cast<const TPopupRow*>(node);
    // A row whose index is past the end of Devices reads as empty.
    if (!row || row->Index < 0 || row->Index >= static_cast<int>(Devices.size()))
        return {};
    const auto& [mac, ip] = Devices[static_cast<std::size_t>(row->Index)];
    switch (column) {
    case 0:
        return ip;
    case 1:
        return mac;
    default:
        return {};
    }
}

int TfmNotifyPopup::stMainViewGetImageIndex(TNodeObject*, int) const
{
    return UnknownDeviceImage;
}

void TfmNotifyPopup::OKButtonClick()
{
    close();
}

void TfmNotifyPopup::CancelButtonClick()
{
    close();
}

QString TfmNotifyPopup::ManualPageUrl()
{
    // An unset or empty variable means no manual page and a disabled Help button.
    const char* site = std::getenv("CORVANE_WEB_URL");
    if (!site || !*site)
        return {};
    QUrl url(QString::fromUtf8(site));
    // Only an https address with a host is accepted.
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return {};
    // Any path in the variable is replaced with the manual's path; query and fragment stay as
    // given.
    url.setPath(QStringLiteral("/products/corvane/manual/"));
    return url.toString();
}

void TfmNotifyPopup::HelpButtonClick()
{
    const QString page = ManualPageUrl();
    if (!page.isEmpty())
        QDesktopServices::openUrl(QUrl(page));
}

void TfmNotifyPopup::closeEvent(QCloseEvent* event)
{
    // OnClose receives the popup before it is deleted.
    if (OnClose)
        OnClose(this);
    // QDialog's own handler would reject(), which closes again.
    QWidget::closeEvent(event);
}

void TfmNotifyPopup::reject()
{
    // Escape calls reject(); sending it to close() makes closeEvent and OnClose run here as well.
    close();
}

}
