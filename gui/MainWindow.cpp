/*
 * Builds the program's main window and runs its start-up and shutdown sequence. The constructor
 * only makes widgets: actions first, then the toolbar, list, progress bar and status panels, then
 * the menus that place those actions. Create() then calls FormCreate, which makes the engine
 * objects, reads the settings and translates the window. It also defers the start-up scan and the
 * first-run steps to the event loop, and finally starts the half-second timer. Each action keeps
 * its English caption and hint as properties, so TranslateForm can translate every text again
 * after a language change. UpdateActions runs the enabling rules on each timer tick, each change
 * of the list's rows and each menu opening. Closing either hides the window to the notification
 * area or ends the program, and the destructor saves the settings before it stops the threads and
 * frees the objects.
 */
#include "gui/MainWindow.h"

#include "base/Clock.h"
#include "base/Language.h"
#include "net/DhcpThread.h"
#include "net/Formatter.h"
#include "net/NetId.h"
#include "net/WorkerThread.h"
#include "core/Database.h"
#include "core/OnlineUpdate.h"
#include "gui/ActivityWindow.h"
#include "gui/DarkMode.h"
#include "gui/ErrorBox.h"
#include "gui/Icons.h"
#include "gui/ProbeTracker.h"
#include "gui/QtTranslations.h"
#include "gui/SecretStore.h"
#include "gui/SingleInstance.h"
#include "gui/Translate.h"
#include "gui/TrayIcon.h"
#include "gui/QtUpdateUi.h"
#include "net/IfList.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace corvane {

namespace {

// Used as the window title, as the caption of notice boxes and as the name the single-instance
// server starts under.
constexpr const char* ProductName = "Corvane";
// The English text of a translated caption or hint, kept for re-translation.
constexpr const char* CaptionKey = "corvaneCaption";
// An action made without a hint holds an invalid QVariant under this key, so TranslateForm leaves
// its tooltip and status tip untouched.
constexpr const char* HintKey = "corvaneHint";

// Toolbar images, in image-list order.
constexpr const char* ToolbarImages[] = {"TB_SCAN", "TB_HELP", "TB_SETTINGS", "TB_PROPERTIES", "TB_STOP", "TB_DEVICES"};
// Device images: 1 unknown device, 2 known device, 3 web server (0 unused).
constexpr const char* DeviceImages[] = {"DEV_UNKNOWN", "DEV_UNKNOWN", "DEV_KNOWN", "DEV_WEB"};

// One column of the main list: its English title, handed to AddColumn as is, and its starting
// width in pixels.
struct TColumnLayout {
    const char* Title;
    int Width;
};
// The position in this array is the column number the list's callbacks receive.
constexpr TColumnLayout MainColumns[] = {{"IP address", 110}, {"MAC address", 130}, {"Ping time", 80}, {"Name", 120},
                                         {"Comment", 160},    {"First Seen", 80},   {"Vendor", 150}};
// Must stay equal to the position of "MAC address" in MainColumns.
constexpr int MACColumnOfMain = 1;

// Held without its leading '-' or '/', which HasScanSwitch checks separately.
const QString ScanSwitch = QStringLiteral("scan");

} // namespace

// Must stay sorted ascending, because ImageWidthForPPI searches it with std::upper_bound.
const std::vector<int> TfmCVNMain::DeviceImageWidths = {16, 32, 48, 64};
const std::vector<int> TfmCVNMain::ToolbarImageWidths = {24, 32, 48, 64, 128};

// Settings-dependent steps are left to FormCreate, which Create() calls once a subclass's
// overrides are in force.
TfmCVNMain::TfmCVNMain(TStartOptions options, QWidget* parent) : QMainWindow(parent), Options_(std::move(options))
{
    setObjectName(QStringLiteral("fmCVNMain"));
    // Must run first: CreateLayout and CreateMenus place the action pointers it fills, and they
    // would otherwise add null actions.
    CreateActions();
    CreateLayout();
    CreateMenus();
    ConnectCommands();
}

// ---- layout ----------------------------------------------------------------

QAction* TfmCVNMain::NewAction(const char* caption, const char* hint, int image)
{
    // Parented to the window, so the window owns it and TranslateForm's findChildren reaches it.
    auto* action = new QAction(this);
    SetActionTexts(action, caption, hint);
    // An index of -1 means the action has no icon; the range check also covers an image list
    // shorter than the index.
    if (image >= 0 && image < ilToolbar.size())
        action->setIcon(ilToolbar[image]);
    return action;
}

void TfmCVNMain::SetActionTexts(QAction* action, const char* caption, const char* hint)
{
    // The English texts stay on the action, so every later translation
    // starts from the texts of its present state.
    action->setProperty(CaptionKey, QString::fromUtf8(caption));
    action->setText(L(caption));
    // A null hint stores an invalid QVariant rather than an empty string, which is how
    // TranslateForm tells that there is no hint to translate.
    action->setProperty(HintKey, hint ? QVariant(QString::fromUtf8(hint)) : QVariant());
    const QString translatedHint = hint ? L(hint) : QString();
    action->setToolTip(translatedHint);
    action->setStatusTip(translatedHint);
}

// With widths {24,32,48,64,128}: a proposal of 36 finds 48 above it and gives 32; 32 also gives
// 32; 20 finds 24 at the start and gives 24; 200 finds nothing above it and is returned as is. An
// empty list returns the proposal.
int TfmCVNMain::ImageWidthForPPI(const std::vector<int>& widths, int proposed)
{
    const auto above = std::upper_bound(widths.begin(), widths.end(), proposed);
    if (above == widths.end())
        return proposed;
    return above == widths.begin() ? *above : *(above - 1);
}

void TfmCVNMain::CreateActions()
{
    // Built before any NewAction call, because the image numbers passed below index this list in
    // ToolbarImages order.
    for (const char* name : ToolbarImages)
        ilToolbar.push_back(SvgIcon(name));
    // Filled before CreateLayout hands this list to SetImages.
    for (const char* name : DeviceImages)
        ilDevices.push_back(SvgIcon(name));

    acScanNow = NewAction("Scan Now", "Scan network (refresh display)", 0);
    acSettings = NewAction("Settings", "Change settings", 2);
    acProperties = NewAction("Properties", "View device properties", 3);
    acProperties->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    acHelp = NewAction("User Manual", "User Manual", 1);
    acShowApp = NewAction("Show %s", "Show %s", -1);
    acQuitApp = NewAction("Quit", nullptr, -1);
    acSaveToFile = NewAction("Save...", "Save to a file", -1);
    acAbout = NewAction("About %s", "Show info about %s", -1);
    acMACDelimNone = NewAction("AABBCCDDEEFF", nullptr, -1);
    acMACDelimDash = NewAction("AA-BB-CC-DD-EE-FF", nullptr, -1);
    acMACDelimColon = NewAction("AA:BB:CC:DD:EE:FF", nullptr, -1);
    acDeviceManager = NewAction("All Devices", "See all network devices", 5);
    acActivity = NewAction("Activity", nullptr, -1);
    acActivity->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    acDarkMode = NewAction("Dark Mode", nullptr, -1);
    acWebPage = NewAction("Web-page", nullptr, -1);

    // The three format actions form one group. SetMacSeparator checks the one matching the stored
    // value.
    MacFormatGroup_ = new QActionGroup(this);
    for (QAction* a : {acMACDelimNone, acMACDelimDash, acMACDelimColon}) {
        a->setCheckable(true);
        MacFormatGroup_->addAction(a);
    }
    // A value outside 0..2 checks none of the three.
    MacFormatGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    acDarkMode->setCheckable(true);

    // Most handlers run inside Guarded with the window as owner; acShowApp and acQuitApp are
    // connected directly.
    connect(acScanNow, &QAction::triggered, this, [this] { Guarded(this, [this] { acScanNowExecute(); }); });
    connect(acSettings, &QAction::triggered, this, [this] { Guarded(this, [this] { acSettingsExecute(); }); });
    connect(acShowApp, &QAction::triggered, this, [this] { acShowAppExecute(); });
    connect(acQuitApp, &QAction::triggered, this, [this] { acQuitAppExecute(); });
    connect(acProperties, &QAction::triggered, this, [this] { Guarded(this, [this] { acPropertiesExecute(); }); });
    connect(acActivity, &QAction::triggered, this, [this] { Guarded(this, [this] { acActivityExecute(); }); });
    connect(acAbout, &QAction::triggered, this, [this] { Guarded(this, [this] { acAboutExecute(); }); });
    connect(acDeviceManager, &QAction::triggered, this, [this] { Guarded(this, [this] { acDeviceManagerExecute(); }); });
    // Disabled until the first run of the enabling rules at the end of FormCreate.
    for (QAction* a : {acProperties, acHelp, acAbout, acDeviceManager, acActivity, acWebPage, acDarkMode, acMACDelimNone,
                       acMACDelimDash, acMACDelimColon})
        a->setEnabled(false);
}

void TfmCVNMain::CreateLayout()
{
    setWindowTitle(QString::fromLatin1(ProductName));
    resize(1000, 700);
    // Centres the window on the primary screen; without a screen it keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    tbMain = new QToolBar(this);
    tbMain->setObjectName(QStringLiteral("tbMain"));
    tbMain->setMovable(false);
    tbMain->setFloatable(false);
    tbMain->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Scales 24 pixels by the logical DPI with integer division: 96 gives 24, 144 gives 36, which
    // ImageWidthForPPI turns into 32, and 192 gives 48.
    const int proposed = 24 * logicalDpiX() / 96;
    const int iconWidth = ImageWidthForPPI(ToolbarImageWidths, proposed);
    tbMain->setIconSize(QSize(iconWidth, iconWidth));
    for (QAction* a : {acScanNow, acSettings, acProperties, acHelp, acDeviceManager}) {
        tbMain->addAction(a);
        // widgetForAction may return null, hence the check before the button's minimum size is
        // set.
        if (QWidget* button = tbMain->widgetForAction(a))
            button->setMinimumSize(60, 60);
    }
    addToolBar(Qt::TopToolBarArea, tbMain);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    stMainView = new TLazVirtualStringTree(central);
    stMainView->setObjectName(QStringLiteral("stMainView"));
    for (const TColumnLayout& c : MainColumns)
        stMainView->AddColumn(QString::fromUtf8(c.Title), c.Width);
    stMainView->SetTextOnlyColumn(MACColumnOfMain);
    const int deviceWidth = ImageWidthForPPI(DeviceImageWidths, 16 * logicalDpiX() / 96);
    stMainView->setIconSize(QSize(deviceWidth, deviceWidth));
    stMainView->SetImages(ilDevices);
    // The list asks the window for each cell's text and image, and reports freed nodes, through
    // these callbacks.
    stMainView->OnGetText = [this](TNodeObject* node, int column) { return stMainViewGetText(node, column); };
    stMainView->OnGetImageIndex = [this](TNodeObject* node, int column) { return stMainViewGetImageIndex(node, column); };
    stMainView->OnFreeNode = [this](TNodeObject* node) { stMainViewFreeNode(node); };
    stMainView->OnNodeDblClick = [this](TNodeObject* node, int column) {
        Guarded(this, [&] { stMainViewNodeDblClick(node, column); });
    };
    layout->addWidget(stMainView, 1);
    // The range is 0 to 100, so the value is read as a percentage.
    pbMain = new QProgressBar(central);
    pbMain->setObjectName(QStringLiteral("pbMain"));
    pbMain->setTextVisible(false);
    pbMain->setRange(0, 100);
    pbMain->setValue(0);
    pbMain->setMaximumHeight(18);
    layout->addWidget(pbMain);
    setCentralWidget(central);

    // Permanent panels: a command's hint shows beside them instead of
    // hiding the state. Their texts are set once the settings are read.
    const int panelWidths[4] = {200, 70, 200, 300};
    // Four labels with minimum widths of 200, 70, 200 and 300 pixels, kept in sbPanels in this
    // order.
    for (int i = 0; i < 4; ++i) {
        sbPanels[i] = new QLabel(this);
        sbPanels[i]->setMinimumWidth(panelWidths[i]);
        statusBar()->addPermanentWidget(sbPanels[i]);
    }

    // Created here but started only at the end of FormCreate, so no tick runs before the settings
    // are read.
    tmMain = new QTimer(this);
    tmMain->setInterval(500);
    connect(tmMain, &QTimer::timeout, this, [this] {
        Guarded(this, [this] { tmMainTimer(); });
        // Runs after Guarded returns, so the enabling rules are refreshed on every tick, even one
        // whose handler failed.
        UpdateActions();
    });
    connect(stMainView, &TLazVirtualStringTree::RowsChanged, this, &TfmCVNMain::UpdateActions);

    // Made here so the signal can be connected, but started only in FormCreate, after the settings
    // are loaded.
    isSingleInstance = new TSingleInstanceServer(this);
    connect(isSingleInstance, &TSingleInstanceServer::MessageQueued, this, &TfmCVNMain::isSingleInstanceMessageQueued);
}

void TfmCVNMain::CreateMenus()
{
    // The title stays in English here; the CaptionKey on the menu action is what TranslateForm
    // reads to set the translated title.
    mmiFile = menuBar()->addMenu(QStringLiteral("File"));
    mmiFile->menuAction()->setProperty(CaptionKey, QStringLiteral("File"));
    mmiFile->addAction(acSaveToFile);
    mmiFile->addAction(acSettings);
    mmiFile->addAction(acDeviceManager);
    mmiFile->addSeparator();
    mmiFile->addAction(acQuitApp);

    mmiView = menuBar()->addMenu(QStringLiteral("View"));
    mmiView->menuAction()->setProperty(CaptionKey, QStringLiteral("View"));
    mmiView->addAction(acDarkMode);
    mmiMACDelim = mmiView->addMenu(QStringLiteral("MAC Address Format"));
    mmiMACDelim->menuAction()->setProperty(CaptionKey, QStringLiteral("MAC Address Format"));
    // The menu shows None, Colon, Dash, while the stored values are 0 none, 1 dash and 2 colon;
    // the menu order is not the value order.
    mmiMACDelim->addAction(acMACDelimNone);
    mmiMACDelim->addAction(acMACDelimColon);
    mmiMACDelim->addAction(acMACDelimDash);

    mmiHelp = menuBar()->addMenu(QStringLiteral("Help"));
    mmiHelp->menuAction()->setProperty(CaptionKey, QStringLiteral("Help"));
    mmiHelp->addAction(acAbout);
    mmiHelp->addAction(acHelp);
    mmiHelp->addSeparator();
    mmiLanguage = mmiHelp->addMenu(QStringLiteral("Language"));
    mmiLanguage->menuAction()->setProperty(CaptionKey, QStringLiteral("Language"));

    pmOperations = new QMenu(this);
    pmOperations->addAction(acWebPage);
    pmOperations->addAction(acProperties);
    pmOperations->addAction(acActivity);
    // These three actions are the list's context-menu commands.
    stMainView->SetPopupMenu(pmOperations);
    // A shortcut works only where its action is placed on a shown widget: the
    // pop-up menu is hidden until asked for, so the window carries them too.
    for (QAction* a : {acProperties, acActivity})
        addAction(a);

    pmTrayIcon = new QMenu(this);
    pmTrayIcon->addAction(acShowApp);
    // acShowApp is the tray menu's default action.
    pmTrayIcon->setDefaultAction(acShowApp);
    pmTrayIcon->addSeparator();
    pmTrayIcon->addAction(acScanNow);
    pmTrayIcon->addAction(acSettings);
    pmTrayIcon->addSeparator();
    pmTrayIcon->addAction(acQuitApp);

    // Enabling states are brought up to date as a menu opens, so they do not wait for the next
    // timer tick.
    for (QMenu* menu : {mmiFile, mmiView, mmiHelp, pmOperations, pmTrayIcon})
        connect(menu, &QMenu::aboutToShow, this, &TfmCVNMain::UpdateActions);
}

int TfmCVNMain::MacSeparator() const
{
    return Formatter().MacFormat;
}

void TfmCVNMain::SetMacSeparator(int value)
{
    // The value is narrowed to 8 bits. A value such as 3 is stored, and no action is checked,
    // because the group allows none.
    Formatter().MacFormat = static_cast<std::uint8_t>(value);
    acMACDelimNone->setChecked(value == 0);
    acMACDelimDash->setChecked(value == 1);
    acMACDelimColon->setChecked(value == 2);
}

// ---- creation ----------------------------------------------------------------

void TfmCVNMain::FormCreate()
{
    setWindowTitle(QString::fromLatin1(ProductName));
    Gateways.clear();
    OwnAddresses.clear();
    // Fresh engine objects for this window; FormCreate runs once for each window made by Create().
    ScanQueue = std::make_unique<TCustomQueue>();
    CustomRanges = std::make_unique<TCustomRange>();
    Workers.clear();
    UpdateUi_ = std::make_unique<TQtUpdateUi>(this);
    const TUpdateAddresses addresses = TUpdateAddresses::FromEnvironment();
    UpdateChecker = std::make_unique<TOnlineUpdate>(addresses.VersionURL, addresses.PageURL, *UpdateUi_);
    Adapters = NewIfList();
    stMainView->SetOptions(tfSortableHeader | tfCopyMenu | tfSaveMenu | tfShowHeader);
    // Connected here rather than in CreateActions, after the list's options are set.
    connect(acSaveToFile, &QAction::triggered, this, [this] { Guarded(this, [this] { stMainView->SaveToFileExecute(); }); });
    // Read before the language menu is built and before the tray icon is created, so both reflect
    // the loaded settings.
    LoadSettings();
    BuildLanguageMenu();
    // A session-end request goes through the normal quit path, saving the settings.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { QuitOnEndSession(); });
    isSingleInstance->Start(QString::fromLatin1(ProductName));
    CreateTrayIcon();
    // Palette colours first; dark mode replaces them just below.
    CalendarBackColor = QApplication::palette().color(QPalette::Base);
    CalendarTextColor = QApplication::palette().color(QPalette::Text);
    AutoStartEnabled = Options_.StartHidden;
    CreateNetIdService(IdentificationCacheFile(Database().FileName()));
    DarkTheme = new TDarkMode(this);
    // The dark-mode action's checked state at this point decides whether dark mode is enabled at
    // start-up.
    if (acDarkMode->isChecked()) {
        DarkTheme->Enable();
        CalendarBackColor = ToQColor(TDarkMode::WindowColor());
        CalendarTextColor = ToQColor(TDarkMode::TextColor());
    }
    // Translation runs before ApplySettings and before the first status-bar update, so the panels
    // start in the chosen language.
    TranslateForm();
    ApplySettings();
    // The panels tell the real state from the first showing; the timer only
    // keeps them current once it is armed.
    Guarded(this, [this] { UpdateStatusBar(); });
    // The two deferred steps run in one call, the scan first: a box that the
    // scan opens (no adapter chosen) is answered before the first-run settings
    // window opens, instead of the window opening inside the box's own loop.
    QTimer::singleShot(0, this, [this, scan = HasScanSwitch(Options_.Arguments)] {
        // The scan switch is read once, when the deferred call is scheduled.
        if (scan)
            Guarded(this, [this] { ScanOnStartup(); });
        if (!Quitting) // the program may have been told to end while the box was open
            Guarded(this, [this] { AfterStart(); });
    });
    tmMain->start();
    // This first run enables the actions that CreateActions left disabled, where their rules
    // allow.
    UpdateActions();
}

std::string TfmCVNMain::IdentificationCacheFile(const std::string& databaseFile)
{
    // A database in memory gets a cache in memory, not a file named after ":memory:".
    if (databaseFile == ":memory:")
        return databaseFile;
    // For example, "devices.db" gives "devices.DBM". A name without an extension gets ".DBM"
    // appended.
    return std::filesystem::path(databaseFile).replace_extension(".DBM").string();
}

bool TfmCVNMain::HasScanSwitch(const QStringList& arguments)
{
    // "-scan" and "/SCAN" match. "--scan" does not, because its length is 6, not 5, and neither
    // does a bare "scan".
    for (const QString& arg : arguments)
        if (arg.size() == ScanSwitch.size() + 1 && (arg[0] == QLatin1Char('-') || arg[0] == QLatin1Char('/')) &&
            arg.mid(1).compare(ScanSwitch, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TfmCVNMain::BuildLanguageMenu()
{
    // The old items go with clear(). The old group is deleted so that its triggered connection is
    // not left in place beside the new one.
    mmiLanguage->clear();
    delete LanguageGroup_;
    LanguageGroup_ = new QActionGroup(this);
    const std::string current = Lang().LanguageName();
    std::vector<std::string> languages;
    Lang().GetLanguages(languages);
    for (const std::string& name : languages) {
        QAction* item = mmiLanguage->addAction(QString::fromStdString(name));
        item->setCheckable(true);
        // Only the entry equal to the current language is checked; if none matches, none is
        // checked.
        item->setChecked(name == current);
        LanguageGroup_->addAction(item);
    }
    connect(LanguageGroup_, &QActionGroup::triggered, this, &TfmCVNMain::LanguageItemClick);
}

void TfmCVNMain::LanguageItemClick(QAction* item)
{
    // The item's text is the language name exactly as GetLanguages gave it, because language items
    // carry no CaptionKey and are never translated.
    Lang().SetLanguage(item->text().toStdString());
    TranslateForm();
    Guarded(this, [this] { UpdateStatusBar(); });
}

void TfmCVNMain::CreateTrayIcon()
{
    // Availability is asked through the virtual IsTrayAvailable, so a subclass can decide it.
    AppTrayIcon = new TTrayIcon(this, [this] { return IsTrayAvailable(); });
    AppTrayIcon->PopupMenu = pmTrayIcon;
    // Drawn before it can first be shown, so no panel sees an empty icon.
    AppTrayIcon->DrawIcon("MAIN_ICON_WINDOWS");
    AppTrayIcon->SetVisible(GenMinToTray || AutoStartEnabled);
    AppTrayIcon->OnClick = [this] { TrayIconClick(); };
    // The window uses the same icon that was just drawn for the notification area.
    setWindowIcon(AppTrayIcon->Icon());
}

void TfmCVNMain::TranslateForm()
{
    TQtTranslations::Apply(Lang().LanguageName());
    // Only actions carrying CaptionKey or HintKey are changed, so the language items keep their
    // names.
    for (QAction* a : findChildren<QAction*>()) {
        const QVariant caption = a->property(CaptionKey);
        if (caption.isValid())
            a->setText(L(caption.toString()));
        const QVariant hint = a->property(HintKey);
        if (hint.isValid()) {
            a->setToolTip(L(hint.toString()));
            a->setStatusTip(a->toolTip());
        }
    }
    // Only these menus have titles. Each one's menu action must carry CaptionKey, or its title is
    // lost.
    for (QMenu* menu : {mmiFile, mmiView, mmiMACDelim, mmiHelp, mmiLanguage})
        menu->setTitle(L(menu->menuAction()->property(CaptionKey).toString()));
    stMainView->Translate();
    // Runs last, after the generic translation, for the texts that contain the product name.
    TranslateProductTexts();
}

// ---- deferred steps ----------------------------------------------------------

void TfmCVNMain::AfterStart()
{
    // Notices come first, so the user reads them before a first-run settings window can open.
    TellDatabaseFallback();
    TellPasswordNotKept();
    if (!LoadErrors_.isEmpty())
        ShowNotice(L("Some settings could not be read; their defaults are used:") + QStringLiteral("\n\n") +
                   LoadErrors_.join(QLatin1Char('\n')));
    // With no adapter chosen and no automatic start, the settings window opens so that one can be
    // chosen.
    if (GenIfName.empty() && !AutoStartEnabled)
        acSettingsExecute();
    UpdateChecker->CheckIfDue();
    // Set last, once every first-run step has finished.
    TimerArmed = true;
}

void TfmCVNMain::ScanOnStartup()
{
    // A due scheduled scan is left to the timer.
    if (IsScheduled() && Now() > GenNextRescan)
        return;
    if (!IsScanning())
        StartFullScan(false);
}

void TfmCVNMain::TellDatabaseFallback()
{
    if (Database().IsFallback())
        NoticeOnce(DatabaseNoticeGiven_,
                   L("The device database cannot be used; devices and settings are kept only until the program ends.") +
                       QStringLiteral("\n\n") + QString::fromStdString(Database().FallbackReason()));
}

void TfmCVNMain::NoticeOnce(bool& told, const QString& text)
{
    // told refers to a member flag such as DatabaseNoticeGiven_, so each notice is shown at most
    // once per run.
    if (told)
        return;
    told = true;
    ShowNotice(text);
}

void TfmCVNMain::ShowNotice(const QString& text)
{
    // A hidden window is not used as the box's parent; the box then stands alone.
    ShowMessageBox(isVisible() ? this : nullptr, QMessageBox::Warning, QString::fromLatin1(ProductName), text);
}

// ---- commands -------------------------------------------------------------------

void TfmCVNMain::acShowAppExecute()
{
    if (!isVisible()) {
        show();
        // Clears the minimized, maximized and full-screen bits, so the shown window is in its
        // normal state.
        setWindowState((windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)));
    }
    raise();
    activateWindow();
}

void TfmCVNMain::isSingleInstanceMessageQueued(quint32 type, const QString& text)
{
    (void)text; // the hand-over carries no text worth reading
    // Only the show-app request is acted on; any other type is ignored.
    if (type == SingleInstance::MsgShowApp)
        acShowAppExecute();
}

void TfmCVNMain::TrayIconClick()
{
    acShowAppExecute();
}

void TfmCVNMain::acQuitAppExecute()
{
    // Set before close(), so closeEvent ends the program instead of hiding the window to the
    // notification area.
    Quitting = true;
    // A failing save is reported, and the program still ends: a Quit that
    // cannot quit would leave the user no way out but killing it.
    Guarded(this, [this] { SaveSettings(); });
    close();
}

void TfmCVNMain::QuitOnEndSession()
{
    // Once quitting has begun, a further end-of-session request does nothing.
    if (!Quitting)
        acQuitAppExecute();
}

bool TfmCVNMain::IsTrayAvailable() const
{
    return TCustomTrayIcon::IsSupported();
}

std::unique_ptr<TDhcpThread> TfmCVNMain::NewDhcpListener()
{
    // The callback may be called during destruction, so it checks Destroying_ before handing the
    // sighting on.
    return std::make_unique<TDhcpThread>([this](const TIPAddr& ip, const THWAddr& mac, TSightingSource source) {
        // Sightings handed over while the window is being destroyed are dropped.
        if (!Destroying_)
            Guarded(this, [&] { DhcpDeviceSeen(ip, mac, source); });
    });
}

std::unique_ptr<TSecretStore> TfmCVNMain::NewSecretStore()
{
    return NewDesktopSecretStore();
}

void TfmCVNMain::closeEvent(QCloseEvent* event)
{
    // Without a notification area there would be no way back to a hidden
    // window but a second start, so closing then ends the program.
    if ((GenMinToTray || AutoStartEnabled) && !Quitting && IsTrayAvailable()) {
        Guarded(this, [this] { SaveSettings(); });
        event->ignore();
        hide();
        return;
    }
    // Also set on an ordinary close, so later steps know the program is ending.
    Quitting = true;
    event->accept();
    emit ApplicationEnding();
}

void TfmCVNMain::UpdateActions()
{
    // Scanning stays disabled while a stop is pending or while no adapter is available.
    acScanNow->setEnabled(!StopRequested && IsAdapterAvailable());
    acSettings->setEnabled(!IsScanning());
    acDeviceManager->setEnabled(!IsScanning());
    acSaveToFile->setEnabled(stMainView->SaveToFileUpdate());
    acDarkMode->setEnabled(TDarkMode::IsSupported());
    stMainView->UpdateActions();
    UpdateWindowActions();
    UpdateCommandActions();
}

// ---- shutdown -----------------------------------------------------------------

TfmCVNMain::~TfmCVNMain()
{
    // Settings first, while the database is open.
    Guarded(nullptr, [this] { SaveSettings(); });
    // Set before the DHCP listener is reset, so sightings it delivers while stopping are dropped.
    Destroying_ = true;
    qApp->removeEventFilter(this);
    // Stopped first, so no tick starts work while the threads and objects below are released.
    tmMain->stop();
    // Running probes are no longer reported and are told to stop; nobody waits
    // here (the identification service outlives them, see main).
    ProbeThreads().DetachAll();
    // Workers are not owned here, so they are told to end and the list is only cleared, never
    // freed.
    for (TWorkerThread* worker : Workers)
        worker->Terminate();
    Workers.clear();
    // Sightings it still holds reach the handler, which drops them from now on.
    DhcpListener.reset();
    isSingleInstance->Stop();
    // Deleting it removes the icon from the notification area.
    delete AppTrayIcon; // off the notification area now
    AppTrayIcon = nullptr;
    // The rows' objects go before the members they may refer to.
    stMainView->Clear();
    // Released last, after the list's rows, which it does not reach.
    UpdateChecker.reset(); // a check still running then reports to nobody
}

}
