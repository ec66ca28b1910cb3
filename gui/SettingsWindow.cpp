/*
 * Builds the settings dialog in code: four tabs, three actions with the buttons that follow them,
 * and the OK checks. The constructor creates the actions first, then the pages, then calls
 * FormCreate once every control exists. FormShow runs at each programmatic show and refills the
 * adapter list from what SetAdapters stored. Whitelist rows hold the address of their item in
 * PartialList, and adding or deleting a row writes to PartialList at once. btOKClick runs three
 * validators, which throw std::runtime_error through Refuse; it shows the first message and
 * accepts only when all three pass.
 */
#include "gui/SettingsWindow.h"

#include "base/SQLiteDB.h"
#include "core/AutoRun.h"
#include "core/PartialList.h"
#include "core/SendMailAsync.h"
#include "gui/CheckGroup.h"
#include "gui/ErrorBox.h"
#include "gui/FileNameEdit.h"
#include "gui/PartialInput.h"
#include "gui/Translate.h"
#include "gui/UpDownEdit.h"
#include "net/CustomRange.h"
#include "net/HWAddr.h"
#include "net/IPAddr.h"
#include "net/IfList.h"


#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace corvane {

namespace {

// Subject line of the test message sent by acTestEmailExecute.
constexpr const char* TestSubject = "Corvane";
// The mail server's port for each connection type, in item order.
constexpr const char* ConnectionPorts[] = {"25", "587", "465"};

// Sets the Qt object name and returns the same object, so a widget can be created and named in one
// expression.
template <class T>
T* Named(T* object, const char* name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

QGroupBox* NewGroup(QWidget* parent, const char* name, const char* caption)
{
    // The group belongs to parent through Qt's object tree, so no one deletes it by hand.
    auto* group = Named(new QGroupBox(parent), name);
    TfmBaseDialog::SetCaption(group, QString::fromUtf8(caption));
    return group;
}

QLabel* NewLabel(QWidget* parent, const char* name, const char* caption, QWidget* buddy)
{
    auto* label = Named(new QLabel(parent), name);
    TfmBaseDialog::SetCaption(label, QString::fromUtf8(caption));
    // The buddy receives focus when the label's mnemonic is used.
    label->setBuddy(buddy);
    return label;
}

// A button that stands for an action: its click runs the action and it
// follows the action's enabled state.
QPushButton* NewActionButton(QWidget* parent, const char* name, QAction* action)
{
    auto* button = Named(new QPushButton(parent), name);
    TfmBaseDialog::SetCaption(button, TfmBaseDialog::Caption(action));
    // Without this, a focused button inside the dialog would take Enter away from btOK, the
    // default button.
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
    // Sets the starting state, because the lambda above runs only on later changes to the action.
    button->setEnabled(action->isEnabled());
    return button;
}

// Equal when only the case of the letters A to Z differs.
bool SameTextAscii(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // The four-iterator std::equal returns false when the lengths differ. Example: "ETH0" and
    // "eth0" are equal, "eth0" and "eth01" are not, and bytes outside A to Z must match exactly.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string Text(const QLineEdit* edit)
{
    return edit->text().toStdString();
}

// A linear search that compares prefix bytes only and ignores comments. acAddPartialExecute uses
// it to tell a duplicate from other database errors.
bool IsListed(const TPartialItem& item)
{
    for (std::size_t i = 0; i < PartialList().Count(); ++i)
        if (PartialList()[i].Prefix == item.Prefix)
            return true;
    return false;
}

[[noreturn]] void Refuse(const char* english)
{
    // The message is translated here; btOKClick catches the exception and shows what() decoded as
    // UTF-8.
    throw std::runtime_error(L(english).toStdString());
}

} // namespace

// Order matters. NewActionButton reads each action's caption and enabled state, so CreateActions
// runs before the pages, and FormCreate needs every control the pages create.
TfmSettings::TfmSettings(QWidget* owner, bool trayAvailable) : TfmBaseDialog(owner), TrayAvailable_(trayAvailable)
{
    setObjectName(QStringLiteral("fmSettings"));
    SetCaption(this, QStringLiteral("Settings"));
    SetClientSize(700, 571);
    CreateActions();

    pcSettings = Named(new QTabWidget(this), "pcSettings");
    CreateBasicPage();
    CreateAdvancedPage();
    CreateWhitelistingPage();
    CreateEmailPage();

    btOK = Named(new QPushButton(this), "btOK");
    SetCaption(btOK, QStringLiteral("OK"));
    btOK->setDefault(true);
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOK);
    auto* client = new QVBoxLayout(this);
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(BorderWidth);
    client->addWidget(pcSettings, 1);
    client->addLayout(buttons);

    FormCreate();
}

TfmSettings::~TfmSettings() = default;

// ---- layout ------------------------------------------------------------------

void TfmSettings::CreateActions()
{
    auto action = [this](const char* name, const char* caption) {
        auto* a = Named(new QAction(this), name);
        SetCaption(a, QString::fromUtf8(caption));
        return a;
    };
    acTestEmail = action("acTestEmail", "Test");
    acAddPartial = action("acAddPartial", "Add...");
    acDelPartial = action("acDelPartial", "Delete");
    connect(acTestEmail, &QAction::triggered, this, [this] { Guarded(this, [this] { acTestEmailExecute(); }); });
    connect(acAddPartial, &QAction::triggered, this, [this] { Guarded(this, [this] { acAddPartialExecute(); }); });
    connect(acDelPartial, &QAction::triggered, this, [this] { Guarded(this, [this] { acDelPartialExecute(); }); });
}

QWidget* TfmSettings::NewPage(const char* name, const char* caption)
{
    // The page starts without a parent; addTab below reparents it to pcSettings.
    auto* page = Named(new QWidget, name);
    SetCaption(page, QString::fromUtf8(caption));
    // The tab text is read back through Caption, so the tab shows whatever SetCaption stored for
    // the page.
    pcSettings->addTab(page, Caption(page));
    return page;
}

void TfmSettings::CreateBasicPage()
{
    tsBasic = NewPage("tsBasic", "Basic");

    gbNetAdapter = NewGroup(tsBasic, "gbNetAdapter", "Network adapter");
    cmbIfList = Named(new QComboBox(gbNetAdapter), "cmbIfList");
    cmbIfList->setEditable(false);
    cmbIfList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    (new QVBoxLayout(gbNetAdapter))->addWidget(cmbIfList);

    gbScanSettings = NewGroup(tsBasic, "gbScanSettings", "Scanning options");
    udMaxThreads = Named(new TUpDownEdit(MinThreads, MaxThreads, ThreadsStep, gbScanSettings), "udMaxThreads");
    lbMaxThreads = NewLabel(gbScanSettings, "lbMaxThreads", "Scan this many devices simultaneously:", udMaxThreads);
    udRescanFreq = Named(new TUpDownEdit(MinRescan, MaxRescan, RescanStep, gbScanSettings), "udRescanFreq");
    lbRescanFreq = NewLabel(gbScanSettings, "lbRescanFreq", "Rescan the network every (minutes):", udRescanFreq);
    auto* numbers = new QGridLayout(gbScanSettings);
    numbers->addWidget(lbMaxThreads, 0, 0);
    numbers->addWidget(udMaxThreads, 0, 1);
    numbers->addWidget(lbRescanFreq, 1, 0);
    numbers->addWidget(udRescanFreq, 1, 1);
    // Only the label column stretches, so both up-down edits keep their natural width at the right
    // edge.
    numbers->setColumnStretch(0, 1);

    cgBehaviour = Named(new TCheckGroup(tsBasic), "cgBehaviour");
    SetCaption(cgBehaviour, QStringLiteral("UI behaviour"));
    // The items are added in the order of the biCloseToTray, biAutoStart and biAutoUpdate enum,
    // which indexes them. This placeholder caption is replaced in FormCreate.
    cgBehaviour->AddItem(QStringLiteral("When closing, %s"));
    cgBehaviour->AddItem(QStringLiteral("Start automatically with the operating system"));
    cgBehaviour->AddItem(QStringLiteral("Automatically check for new versions"));

    auto* page = new QVBoxLayout(tsBasic);
    page->addWidget(gbNetAdapter);
    page->addWidget(gbScanSettings);
    page->addWidget(cgBehaviour);
    page->addStretch();
}

void TfmSettings::CreateAdvancedPage()
{
    tsAdvanced = NewPage("tsAdvanced", "Advanced");

    gbCustomRange = NewGroup(tsAdvanced, "gbCustomRange", "Custom IP address range (e.g. 10.0.0.1 - 10.0.0.100)");
    edCustomRange = Named(new QLineEdit(gbCustomRange), "edCustomRange");
    (new QVBoxLayout(gbCustomRange))->addWidget(edCustomRange);

    gbPlaySound = NewGroup(tsAdvanced, "gbPlaySound", "Play sound on detection");
    fePlaySound = Named(new TFileNameEdit(gbPlaySound), "fePlaySound");
    (new QVBoxLayout(gbPlaySound))->addWidget(fePlaySound);

    gbExecFile = NewGroup(tsAdvanced, "gbExecFile", "Execute command on detection");
    feExecCommand = Named(new TFileNameEdit(gbExecFile), "feExecCommand");
    (new QVBoxLayout(gbExecFile))->addWidget(feExecCommand);

    cgScanningOptions = Named(new TCheckGroup(tsAdvanced), "cgScanningOptions");
    SetCaption(cgScanningOptions, QStringLiteral("Scanning options"));
    // The order matches soDhcpMonitor = 0 and soOnlineRecog = 1.
    cgScanningOptions->AddItem(QStringLiteral("Instant detection of new devices joining the network"));
    cgScanningOptions->AddItem(QStringLiteral("Online device recognition (sends us device MAC address)"));

    gbDataRetention = NewGroup(tsAdvanced, "gbDataRetention", "Data retention");
    cmbDataRetention = Named(new QComboBox(gbDataRetention), "cmbDataRetention");
    SetItems(cmbDataRetention, {QStringLiteral("1 month"), QStringLiteral("1 year"), QStringLiteral("Indefinitely")});
    // A stored value outside the three shows no selection.
    cmbDataRetention->setCurrentIndex(-1);
    auto* retention = new QHBoxLayout(gbDataRetention);
    retention->addWidget(cmbDataRetention);
    retention->addStretch();

    auto* page = new QVBoxLayout(tsAdvanced);
    for (QWidget* w : std::initializer_list<QWidget*>{gbCustomRange, gbPlaySound, gbExecFile, cgScanningOptions,
                                                      gbDataRetention})
        page->addWidget(w);
    page->addStretch();
}

void TfmSettings::CreateWhitelistingPage()
{
    tsWhitelisting = NewPage("tsWhitelisting", "Whitelisting");

    cgWhitelisting = Named(new TCheckGroup(tsWhitelisting), "cgWhitelisting");
    SetCaption(cgWhitelisting, QStringLiteral("Whitelisting"));
    cgWhitelisting->AddItem(QStringLiteral("Automatically mark locally administered addresses as known"));

    gbPartialMatch = NewGroup(tsWhitelisting, "gbPartialMatch", "Partial match");
    lbPartialMatch = Named(new QListWidget(gbPartialMatch), "lbPartialMatch");
    // Extended selection lets the user pick several rows; acDelPartialExecute removes all of them.
    lbPartialMatch->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Two columns: rows run down the first column, then the second.
    lbPartialMatch->setFlow(QListView::TopToBottom);
    lbPartialMatch->setWrapping(true);
    lbPartialMatch->setResizeMode(QListView::Adjust);
    // eventFilter watches the viewport's resizes to set the two-column cell size.
    lbPartialMatch->viewport()->installEventFilter(this);
    // The Delete action is enabled only while at least one row is selected.
    connect(lbPartialMatch, &QListWidget::itemSelectionChanged, this, &TfmSettings::acDelPartialUpdate);
    btAdd = NewActionButton(gbPartialMatch, "btAdd", acAddPartial);
    btDelete = NewActionButton(gbPartialMatch, "btDelete", acDelPartial);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btAdd);
    buttons->addWidget(btDelete);
    auto* partial = new QVBoxLayout(gbPartialMatch);
    partial->addWidget(lbPartialMatch, 1);
    partial->addLayout(buttons);

    auto* page = new QVBoxLayout(tsWhitelisting);
    page->addWidget(cgWhitelisting);
    // Stretch factor 1 gives the list all the height left over.
    page->addWidget(gbPartialMatch, 1);
}

void TfmSettings::CreateEmailPage()
{
    tsEmail = NewPage("tsEmail", "E-mail");
    gbEmail = NewGroup(tsEmail, "gbEmail", "E-mail");

    cbEnableEmail = Named(new QCheckBox(gbEmail), "cbEnableEmail");
    SetCaption(cbEnableEmail, QStringLiteral("Send an e-mail when unknown devices are detected"));
    cbAutoSmtp = Named(new QCheckBox(gbEmail), "cbAutoSmtp");
    SetCaption(cbAutoSmtp, QStringLiteral("Use automatic settings"));
    auto edit = [this](const char* name) { return Named(new QLineEdit(gbEmail), name); };
    leRecipients = edit("leRecipients");
    lbRecipients = NewLabel(gbEmail, "lbRecipients", "To", leRecipients);
    leMailServer = edit("leMailServer");
    lbMailServer = NewLabel(gbEmail, "lbMailServer", "SMTP server", leMailServer);
    leMailSender = edit("leMailSender");
    lbMailSender = NewLabel(gbEmail, "lbMailSender", "Sender email", leMailSender);
    leUserName = edit("leUserName");
    lbUserName = NewLabel(gbEmail, "lbUserName", "User name", leUserName);
    lePassword = edit("lePassword");
    lePassword->setEchoMode(QLineEdit::Password);
    lePassword->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }")); // "*"
    lbPassword = NewLabel(gbEmail, "lbPassword", "Password", lePassword);
    cmbConnType = Named(new QComboBox(gbEmail), "cmbConnType");
    // The item index serves as TMailSettings::ConnType in acTestEmailExecute and as the index into
    // ConnectionPorts in cmbConnTypeChange, so all three must keep this order.
    SetItems(cmbConnType, {QStringLiteral("Regular"), QStringLiteral("Secure to regular port (STARTTLS)"),
                           QStringLiteral("Secure to dedicated port (TLS)")});
    cmbConnType->setCurrentIndex(0);
    lbConnection = NewLabel(gbEmail, "lbConnection", "Connection", cmbConnType);
    btTest = NewActionButton(gbEmail, "btTest", acTestEmail);
    cbEmailOnce = Named(new QCheckBox(gbEmail), "cbEmailOnce");
    SetCaption(cbEmailOnce, QStringLiteral("Email unidentified MAC addresses only once"));

    // Labels above their edits, two edits a row.
    auto* grid = new QGridLayout(gbEmail);
    grid->addWidget(cbEnableEmail, 0, 0, 1, 2);
    grid->addWidget(cbAutoSmtp, 1, 0, 1, 2);
    int row = 2;
    const std::pair<QLabel*, QWidget*> fields[] = {{lbRecipients, leRecipients}, {lbMailServer, leMailServer},
                                                   {lbMailSender, leMailSender}, {lbUserName, leUserName},
                                                   {lbPassword, lePassword},     {lbConnection, cmbConnType}};
    // Trace: recipients and server go to rows 2–3, after which row becomes 4. Sender and user name
    // go to rows 4–5, then row is 6. Password and connection go to rows 6–7, then row is 8. The
    // Test button ends up on row 8, cbEmailOnce on row 9, and the stretch on row 10.
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        const int column = static_cast<int>(i % 2);
        grid->addWidget(fields[i].first, row, column);
        grid->addWidget(fields[i].second, row + 1, column);
        if (column == 1)
            row += 2;
    }
    auto* test = new QHBoxLayout;
    test->addStretch();
    test->addWidget(btTest);
    grid->addLayout(test, row, 0, 1, 2);
    grid->addWidget(cbEmailOnce, row + 1, 0, 1, 2);
    grid->setRowStretch(row + 2, 1);

    for (QCheckBox* box : {cbEnableEmail, cbAutoSmtp})
        connect(box, &QCheckBox::toggled, this, [this] {
            // UpdateEmailControls comes first because it may uncheck cbAutoSmtp with signals
            // blocked, and acTestEmailUpdate must see that final state.
            UpdateEmailControls();
            acTestEmailUpdate();
        });
    // These two fields, together with the two check boxes, decide whether Test can run.
    for (QLineEdit* e : {leMailServer, leRecipients})
        connect(e, &QLineEdit::textChanged, this, &TfmSettings::acTestEmailUpdate);
    // Only the user's choice rewrites the port; filling the list does not.
    connect(cmbConnType, &QComboBox::activated, this, [this] { cmbConnTypeChange(); });

    (new QVBoxLayout(tsEmail))->addWidget(gbEmail);
}

// ---- creation and showing -------------------------------------------------------

void TfmSettings::FormCreate()
{
    // The auto-start box reflects the real state held by AutoRun, not a stored setting.
    cgBehaviour->SetChecked(biAutoStart, AutoRun().IsEnabled());
    SetCaption(cgBehaviour->Item(biCloseToTray), QStringLiteral("When closing, show in the notification area"));
    // Without a notification area, closing to it is shown but cannot be chosen.
    cgBehaviour->Item(biCloseToTray)->setEnabled(TrayAvailable_);
    // Each row refers to the list's own item; see AddPartialRow.
    for (std::size_t i = 0; i < PartialList().Count(); ++i)
        AddPartialRow(PartialList()[i]);
    acTestEmailUpdate();
    acDelPartialUpdate();
}

void TfmSettings::showEvent(QShowEvent* event)
{
    TfmBaseDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimising.
    // Only shows the program asks for refill the controls.
    if (!event->spontaneous())
        FormShow();
}

void TfmSettings::FormShow()
{
    // Refilled at every show, because SetAdapters may have supplied another name or list since the
    // last one.
    FillAdapters();
    UpdateEmailControls();
    acTestEmailUpdate();
    fePlaySound->SetFilter(L("Audio files") + QStringLiteral(" (*.wav *.mp3 *.ogg)"));
}

bool TfmSettings::eventFilter(QObject* watched, QEvent* event)
{
    // Two columns, each half the list's width (known once its page is laid out).
    if (watched == lbPartialMatch->viewport() && event->type() == QEvent::Resize)
        lbPartialMatch->setGridSize(
            QSize(lbPartialMatch->viewport()->width() / 2, lbPartialMatch->fontMetrics().height() + 2));
    return TfmBaseDialog::eventFilter(watched, event);
}

// This only stores the values. The combo box reflects them at the next FillAdapters, which
// FormShow runs.
void TfmSettings::SetAdapters(const std::string& ifName, const TIfList* ifList)
{
    IfName_ = ifName;
    IfList_ = ifList;
}

void TfmSettings::FillAdapters()
{
    cmbIfList->clear();
    int selection = -1;
    // With no list the combo stays empty with no selection, so SelectedAdapterName gives nullopt.
    if (!IfList_)
        return;
    for (const auto& adapter : *IfList_) {
        const auto nonZero = [](std::uint32_t v) { return v != 0; };
        // An adapter is skipped when it has no non-zero address or no non-zero mask, which also
        // covers empty lists. The item shows the first address and first mask.
        if (std::none_of(adapter->Addresses.begin(), adapter->Addresses.end(), nonZero) ||
            std::none_of(adapter->Masks.begin(), adapter->Masks.end(), nonZero))
            continue;
        const QString name = QString::fromStdString(adapter->DisplayName());
        cmbIfList->addItem(name + QStringLiteral(" (") + QString::fromStdString(IPv4ToStr(adapter->Addresses.front())) +
                               QStringLiteral(" / ") + QString::fromStdString(IPv4ToStr(adapter->Masks.front())) +
                               QStringLiteral(")"),
                           name);
        // Later adapters win: on a first run the last one with a gateway,
        // afterwards the one chosen before when it is still there.
        const bool qualifies = IfName_.empty()
                                   ? !adapter->Gateways.empty() && !adapter->Gateways.front().IsEmpty()
                                   : SameTextAscii(adapter->DisplayName(), IfName_);
        // Example: with IfName_ "eth0" and adapters named "ETH0" and "wlan0", item 0 matches
        // regardless of case and stays selected.
        if (qualifies)
            selection = cmbIfList->count() - 1;
    }
    // -1 clears the selection when nothing qualified.
    cmbIfList->setCurrentIndex(selection);
}

std::optional<std::string> TfmSettings::SelectedAdapterName() const
{
    if (cmbIfList->currentIndex() < 0)
        return std::nullopt;
    // Returns the item's data, which is the bare display name, not the visible text with its
    // address and mask.
    return cmbIfList->currentData().toString().toStdString();
}

// ---- e-mail ----------------------------------------------------------------------

void TfmSettings::SetRelay(std::optional<TMailSettings> relay)
{
    Relay_ = std::move(relay);
    // Refreshes the controls so cbAutoSmtp follows whether a relay exists.
    UpdateEmailControls();
}

void TfmSettings::UpdateEmailControls()
{
    if (!Relay_ && cbAutoSmtp->isChecked()) {
        const QSignalBlocker quiet(cbAutoSmtp); // this very call follows
        cbAutoSmtp->setChecked(false);
    }
    cbAutoSmtp->setToolTip(Relay_ ? QString() : L(NoRelayHint));
    // The recipients and the once-only option depend only on the master switch.
    const bool enabled = cbEnableEmail->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{cbEmailOnce, leRecipients, lbRecipients})
        w->setEnabled(enabled);
    cbAutoSmtp->setEnabled(enabled && Relay_.has_value());
    // The server fields are editable only when e-mail is on and automatic settings are off.
    const bool own = enabled && !cbAutoSmtp->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{leMailServer, leMailSender, leUserName, lePassword, cmbConnType,
                                                      lbMailServer, lbMailSender, lbUserName, lbPassword, lbConnection})
        w->setEnabled(own);
}

void TfmSettings::cmbConnTypeChange()
{
    const int index = cmbConnType->currentIndex();
    // Guards against -1, which means no selection.
    if (index < 0 || index >= static_cast<int>(std::size(ConnectionPorts)))
        return;
    const QString port = QString::fromLatin1(ConnectionPorts[index]);
    const QString server = leMailServer->text();
    const qsizetype colon = server.indexOf(QLatin1Char(':'));
    // Keeps the host and replaces any port after the first colon. Example: "host:25" with index 2
    // becomes "host:465", and an empty server with index 1 becomes ":587".
    leMailServer->setText((colon < 0 ? server : server.left(colon)) + QLatin1Char(':') + port);
}

void TfmSettings::acTestEmailUpdate()
{
    // Example: recipients "ops" keep Test disabled until an '@' is typed, even when a server is
    // filled in.
    acTestEmail->setEnabled(cbEnableEmail->isChecked() &&
                            (!leMailServer->text().isEmpty() || cbAutoSmtp->isChecked()) &&
                            leRecipients->text().contains(QLatin1Char('@')));
}

void TfmSettings::acTestEmailExecute()
{
    // The body is one line with tag 0.
    const TTaggedLines body{{L("Test message from Corvane").toStdString(), 0}};
    TMailSettings settings;
    if (cbAutoSmtp->isChecked() && Relay_) { // never checked without one
        settings = *Relay_;
    } else {
        settings.Server = Text(leMailServer);
        settings.Sender = Text(leMailSender);
        settings.UserName = Text(leUserName);
        settings.Password = Text(lePassword);
        // std::max maps a missing selection (-1) to connection type 0.
        settings.ConnType = static_cast<std::uint8_t>(std::max(0, cmbConnType->currentIndex()));
    }
    // The box goes over this window while it is open, else over its owner.
    QPointer<QWidget> self(this);
    // QPointer turns null if the widget it tracks is destroyed before the callback runs. With both
    // gone, TestEmailDone gets a null parent.
    QPointer<QWidget> owner(parentWidget());
    SendMailAsync(body, TestSubject, Text(leRecipients), settings,
                  [self, owner](bool success, const std::string& errorMessage, const TTaggedLines&) {
                      TestEmailDone(self ? self.data() : owner.data(), success, errorMessage);
                  });
}

void TfmSettings::TestEmailDone(QWidget* parent, bool success, const std::string& errorMessage)
{
    if (success)
        ShowInformation(parent, L("E-mail sent successfully"));
    else
        ShowErrorBox(parent, L("E-mail sending failed") + QStringLiteral("\r\n\r\n") + QString::fromStdString(errorMessage));
}

// ---- approved prefixes ---------------------------------------------------------------

void TfmSettings::AddPartialRow(const TPartialItem& item)
{
    auto* row = new QListWidgetItem(QString::fromStdString(item.ToString() + " " + item.Comment));
    // The row stores the item's address. acDelPartialExecute casts it back and passes it to
    // RemovePartial.
    row->setData(Qt::UserRole, QVariant::fromValue(static_cast<const void*>(&item)));
    lbPartialMatch->addItem(row);
}

void TfmSettings::acAddPartialExecute()
{
    TfmPartialInput input(this);
    if (input.exec() != QDialog::Accepted)
        return;
    THWAddr mac;
    // Six zeros are appended so that a typed prefix parses as a whole address; only the first
    // Prefix.size() bytes are kept. Input that does not parse is dropped without a message.
    if (!TryStrToMAC((input.lePartial->text() + QStringLiteral("000000")).toStdString(), mac))
        return;
    TPartialItem item;
    std::copy_n(mac.Bytes.begin(), item.Prefix.size(), item.Prefix.begin());
    item.Comment = input.leComment->text().toStdString();
    const TPartialItem* added = nullptr;
    try {
        added = &PartialList().AddPartial(item);
    } catch (const ESQLiteException&) {
        // The table refuses a prefix approved already. Any other refusal is
        // told as it is, not as a duplicate.
        if (!IsListed(item) && !CurrentExceptionText().startsWith(QString::fromStdString(SQLiteErrorText(19))))
            throw;
        ShowErrorBox(this, L("Duplicates are not allowed"));
        return;
    }
    // The row is added only after the store succeeded, and it points at the stored item returned
    // by AddPartial, not at the local copy.
    AddPartialRow(*added);
}

void TfmSettings::acDelPartialExecute()
{
    // Walking backwards keeps the indexes still to visit valid after takeItem. Example: with rows
    // 0–3 and rows 1 and 2 selected, row 2 is removed, then row 1.
    for (int i = lbPartialMatch->count() - 1; i >= 0; --i) {
        QListWidgetItem* row = lbPartialMatch->item(i);
        if (!row->isSelected())
            continue;
        // The entry leaves the store before its row is deleted, and closing the window does not
        // bring it back.
        PartialList().RemovePartial(*static_cast<const TPartialItem*>(row->data(Qt::UserRole).value<const void*>()));
        delete lbPartialMatch->takeItem(i);
    }
}

void TfmSettings::acDelPartialUpdate()
{
    acDelPartial->setEnabled(!lbPartialMatch->selectedItems().isEmpty());
}

// ---- OK ----------------------------------------------------------------------------------

void TfmSettings::ValidateAdapter() const
{
    // With an adapter chosen earlier, an empty selection passes.
    if (IfName_.empty() && cmbIfList->currentIndex() < 0)
        Refuse("You must choose a network adapter");
}

void TfmSettings::ValidateEmail() const
{
    if (!cbEnableEmail->isChecked())
        return;
    // The recipient is always required. The server is required only when automatic settings are
    // off.
    if (leRecipients->text().isEmpty() || (leMailServer->text().isEmpty() && !cbAutoSmtp->isChecked()))
        Refuse("Please specify your SMTP server and a recipient");
}

void TfmSettings::ValidateCustomRange() const
{
    const std::string text = Text(edCustomRange);
    if (text.empty())
        return;
    TCustomRange ranges;
    ranges.FromText(text); // names the first bad item
    if (ranges.empty())
        Refuse("No valid custom IP address ranges found");
    // Unsigned: a negative total (IPv6 ends counted by their last 32 bits) is too large too.
    if (static_cast<std::uint64_t>(ranges.AddressCount()) > static_cast<std::uint64_t>(MaxCustomRangeAddresses))
        Refuse("Too large IP address range entered");
}

void TfmSettings::btOKClick()
{
    bool passed = true;
    try {
        // The checks run in this order, and only the first failing one's message is shown.
        ValidateAdapter();
        ValidateEmail();
        ValidateCustomRange();
    } catch (const std::exception& e) {
        passed = false;
        ShowInformation(this, QString::fromUtf8(e.what()));
    }
    // Applied at every press, also one that a check refused.
    const bool autoStart = cgBehaviour->Checked(biAutoStart);
    // When Guarded reports success and auto-start is on, closing to the notification area is
    // switched on as well.
    if (Guarded(this, [autoStart] { AutoRun().SetEnabled(autoStart); }) && autoStart)
        cgBehaviour->SetChecked(biCloseToTray, true);
    if (passed)
        accept();
}

}
