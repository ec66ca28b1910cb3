#pragma once
#include "base/DateTime.h"
#include "gui/LazVirtualStringTree.h"
// moc cannot parse the C++20 library headers these pull in; it needs none of them.
#ifndef Q_MOC_RUN
#include "core/SendMailAsync.h"
#include "gui/CustomQueue.h"
#include "net/CustomRange.h"
#include "net/HWAddr.h"
#include "net/IPAddr.h"
#include "net/SightingSource.h"

#endif

#include <QColor>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QEvent;
class QUrl;
class QActionGroup;
class QLabel;
class QMenu;
class QProgressBar;
class QTimer;
class QToolBar;

namespace corvane {

class TDarkMode;
class TDhcpThread;
class TfmNotifyPopup;
class TOnlineUpdate;
class TSecretStore;
class TQtUpdateUi;
struct TSettingKey;
class TSingleInstanceServer;
class TFoundDeviceItem;
class TIfList;
class TThread;
class TTrayIcon;
class TWorkerThread;

// The main window: the only window made at start-up, alive until the program
// ends. It holds the settings, drives the scans (MainWindowScan.cpp), lists
// what they found and offers the program's commands.
//
// Make it with Create(): the constructor builds the layout, FormCreate() then
// runs the creation steps in their fixed order (a test subclass's overrides
// are in force by then).
class TfmCVNMain : public QMainWindow {
    Q_OBJECT
public:
    struct TStartOptions {
        // The program's arguments without the program name.
        QStringList Arguments;
        // The window starts hidden (start with the desktop session is on and a
        // notification area exists): only the icon stands for it.
        bool StartHidden = false;
    };

    explicit TfmCVNMain(TStartOptions options, QWidget* parent = nullptr);
    // FormDestroy: the shutdown order (settings first, then threads, then objects).
    ~TfmCVNMain() override;

    template <class Window = TfmCVNMain>
    static std::unique_ptr<Window> Create(TStartOptions options)
    {
        auto window = std::make_unique<Window>(std::move(options));
        window->FormCreate();
        return window;
    }

    // ---- life cycle -------------------------------------------------------
    void FormCreate();
    void LoadSettings();
    // One transaction; a failure rolls it back and is raised again.
    void SaveSettings();
    void ApplySettings();
    void AfterStart();
    void ScanOnStartup();
    void BuildLanguageMenu();
    void CreateTrayIcon();
    void TranslateForm();

    // The switch "scan", written "-scan" or "/scan" in any letter case.
    static bool HasScanSwitch(const QStringList& arguments);
    // The identification cache beside the device database: its name with the
    // extension ".DBM".
    static std::string IdentificationCacheFile(const std::string& databaseFile);
    // The image width for a proposed width: the entry before the first one
    // above it (the first entry when that is the first); the proposal itself
    // when no entry is above it.
    static int ImageWidthForPPI(const std::vector<int>& widths, int proposed);
    static const std::vector<int> DeviceImageWidths;
    static const std::vector<int> ToolbarImageWidths;

    // ---- commands ---------------------------------------------------------
    void acShowAppExecute();
    void acQuitAppExecute();
    void acScanNowExecute();
    virtual void acSettingsExecute();
    void QuitOnEndSession();
    void TrayIconClick();
    void isSingleInstanceMessageQueued(quint32 type, const QString& text);
    void LanguageItemClick(QAction* item);
    // Runs the enabling rules of the actions (the idle update of other toolkits).
    void UpdateActions();

    // ---- scan engine (MainWindowScan.cpp) ----------------------------------
    void tmMainTimer();
    bool IsScheduled() const;
    bool IsScanning() const;
    bool IsAdapterAvailable();
    // The first adapter of Adapters whose display name is GenIfName.
    bool FindAdapterIndex(std::size_t& index) const;
    void ScheduleNextScan();
    // A full scan (Address empty) or a scan of one address.
    void StartScan(bool silent, const TIPAddr& address);
    virtual void StartFullScan(bool silent);
    // Queues the address unless it is a network or broadcast address (then
    // false); `first` puts it ahead of the addresses queued without it.
    bool EnqueueAddress(const TIPAddr& address, bool first = false);
    // Starts probes while fewer than GenMaxThreads run and the queue holds
    // addresses; ends the scan once nothing runs and nothing more may start.
    void StartNextWorker();
    void WorkerDone(TThread& sender);
    // The DHCP listener's sighting handler.
    void DhcpDeviceSeen(const TIPAddr& ip, const THWAddr& mac,
                        TSightingSource source = TSightingSource::NeighbourTable);
    void StopScan();
    // Adds a sighted address to the running scan, or starts a scan of it.
    void QueueSighting(const TIPAddr& ip, TSightingSource source);
    void ShowStopButton();
    void ShowScanButton();
    void UpdateStatusBar();
    QString DeviceCountText() const;
    TFoundDeviceItem* NodeItem(TNodeObject* node) const;
    QString stMainViewGetText(TNodeObject* node, int column) const;
    int stMainViewGetImageIndex(TNodeObject* node, int column) const;
    void stMainViewFreeNode(TNodeObject* node);
    void stMainViewNodeDblClick(TNodeObject* node, int column);

    // ---- device and about windows (MainWindowWindows.cpp) ------------------
    void acPropertiesExecute();
    void acActivityExecute();
    void acAboutExecute();
    void UpdateWindowActions();
    THWAddr SelectedHWAddr(TNodeObject* node) const;

    // ---- commands, their enabling rules, translation (MainWindowCommands.cpp) --
    void acHelpExecute();
    void acWebPageExecute();
    void acMACDelimNoneExecute();
    void acMACDelimDashExecute();
    void acMACDelimColonExecute();
    void acDarkModeExecute();
    void UpdateCommandActions();
    // Translates a window other than this one (each time it is shown), then
    // this window's texts that carry the product name.
    void TranslateForm(QWidget* window);
    // A device's web server: the selected row's address and port (0: none).
    struct TWebServer {
        TIPAddr IP;
        std::uint16_t Port = 0;
    };
    // "http://address:port", an IPv6 address in brackets.
    static QString WebPageUrl(const TIPAddr& ip, std::uint16_t port);

    // ---- all-devices window (MainWindowDevices.cpp) ---------------------------
    void acDeviceManagerExecute();

    // ---- alerts (MainWindowAlerts.cpp) ---------------------------------------
    // What an alert needs of one row of the main list.
    struct TAlertDevice {
        TNodeObject* Node = nullptr;
        THWAddr MAC;
        TIPAddr IP;
        std::string HostName;
    };
    // The mail relay used when AdvAutoSmtp is on, read from the environment
    // at start-up (CORVANE_RELAY_HOST, _USER, _KEY, _SENDER); without host,
    // user and key there is none.
    struct TAlertRelay {
        std::string Server;
        std::string UserName;
        std::string Key;
        std::string Sender;
        bool Available() const { return !Server.empty() && !UserName.empty() && !Key.empty(); }
        static TAlertRelay FromEnvironment();
    };
    TAlertRelay AlertRelay = TAlertRelay::FromEnvironment();

    // Run at the end of every scan: sound, program, pop-up and e-mail when
    // the list holds a device that is not known.
    virtual void AlertUnknownDevices();
    void PlayAlertSound();
    void RunAlertCommand();
    void AlertMailDone(bool success, const std::string& errorMessage, const TTaggedLines& body);
    void NotifyPopupClose(TfmNotifyPopup* sender);
    void SelectFirstUnknown();
    // The rows of the main list whose device is not known, in display order
    // (rows hidden by the filter after the shown ones).
    std::vector<TAlertDevice> UnknownDevices() const;
    // The alert e-mail line of a device.
    std::string AlertMailLine(const TAlertDevice& device) const;

    // ---- settings, each in a field named after its key ---------------------
    std::int32_t GenRescanFreq = 30;
    TDateTime GenNextRescan = 0;
    std::string GenIfName;
    std::int32_t GenMaxThreads = 128;
    bool GenMinToTray = false;
    std::string GenSoundAlert;
    std::string GenExecCommand;
    bool AdvAutoKnownLaa = false;
    bool AdvDhcpMonitor = true;
    bool AdvOnlineRecog = true;
    std::uint8_t AdvDataRetention = 1;
    bool AdvAutoSmtp = true;
    bool AdvEmailOnce = true;
    bool AdvEnableMail = false;
    std::string AdvMailServer;
    std::string AdvMailSender;
    std::string AdvRecipients;
    std::string AdvMailUserName;
    // Kept in the desktop's secret store, never in the settings table.
    std::string AdvMailPassword;
    std::uint8_t AdvMailConnection = 0;
    // The MAC display format: 0 none, 1 "-", 2 ":"; the matching action is checked.
    int MacSeparator() const;
    void SetMacSeparator(int value);
    // The secret store could not be reached this run.
    bool SecretStoreUnavailable() const { return SecretStoreUnavailable_; }

    // ---- scan engine state ----------------------------------------------------
    TIPAddrList Gateways;
    TIPAddrList OwnAddresses;
    std::unique_ptr<TCustomQueue> ScanQueue;
    // The user's scan ranges (setting AdvCustRange).
    std::unique_ptr<TCustomRange> CustomRanges;
    // Probe threads started and not yet reported (not owned: they free themselves).
    std::vector<TWorkerThread*> Workers;
    THWAddr ThisComputerMAC;
    // The computer's adapters, re-read at the start of every scan.
    std::unique_ptr<TIfList> Adapters;
    // Started and stopped by ApplySettings (setting AdvDhcpMonitor).
    std::unique_ptr<TDhcpThread> DhcpListener;
    // The weekly version check (settings AutoUpdateEnabled, AutoUpdateChecked).
    std::unique_ptr<TOnlineUpdate> UpdateChecker;

    // ---- flags ------------------------------------------------------------
    bool TimerArmed = false;
    bool AutoStartEnabled = false;
    bool Quitting = false;
    bool StopRequested = false;

    // ---- components ---------------------------------------------------------
    QToolBar* tbMain = nullptr;
    TLazVirtualStringTree* stMainView = nullptr;
    QProgressBar* pbMain = nullptr;
    QLabel* sbPanels[4] = {};
    QTimer* tmMain = nullptr;
    QMenu* mmiFile = nullptr;
    QMenu* mmiView = nullptr;
    QMenu* mmiMACDelim = nullptr;
    QMenu* mmiHelp = nullptr;
    QMenu* mmiLanguage = nullptr;
    QMenu* pmOperations = nullptr;
    QMenu* pmTrayIcon = nullptr;
    QList<QIcon> ilDevices;
    QList<QIcon> ilToolbar;
    TSingleInstanceServer* isSingleInstance = nullptr;
    TTrayIcon* AppTrayIcon = nullptr;
    TDarkMode* DarkTheme = nullptr;

    QAction* acScanNow = nullptr;
    QAction* acSettings = nullptr;
    QAction* acProperties = nullptr;
    QAction* acHelp = nullptr;
    QAction* acShowApp = nullptr;
    QAction* acQuitApp = nullptr;
    QAction* acSaveToFile = nullptr;
    QAction* acAbout = nullptr;
    QAction* acMACDelimNone = nullptr;
    QAction* acMACDelimDash = nullptr;
    QAction* acMACDelimColon = nullptr;
    QAction* acDeviceManager = nullptr;
    QAction* acActivity = nullptr;
    QAction* acDarkMode = nullptr;
    QAction* acWebPage = nullptr;

signals:
    // The last window closed for good: the application ends its event loop.
    void ApplicationEnding();

protected:
    void closeEvent(QCloseEvent* event) override; // FormClose

    // Seams for tests and platforms; defaults are the real behaviour.
    virtual bool IsTrayAvailable() const;
    virtual std::unique_ptr<TSecretStore> NewSecretStore();
    // The DHCP listener, started at once, reporting to DhcpDeviceSeen.
    virtual std::unique_ptr<TDhcpThread> NewDhcpListener();
    // A message box with an OK button (warnings the user is told once).
    virtual void ShowNotice(const QString& text);
    // An error message box with an OK button.
    virtual void ShowError(const QString& text);
    // The adapter list (IsAdapterAvailable builds a fresh one at each call).
    virtual std::unique_ptr<TIfList> NewIfList();
    // A probe thread, created suspended, for one address.
    virtual TWorkerThread* NewWorker(const TIPAddr& address, bool identify);
    // The alert's seams: a row's device (the scan's item), starting a process
    // without waiting for it (false with the reason when it did not start),
    // handing an e-mail to the sender and an error box (empty caption: none).
    virtual std::optional<TAlertDevice> AlertDeviceOf(TNodeObject* node) const;
    virtual bool StartDetachedProcess(const QString& program, const QStringList& arguments, QString& error);
    virtual void SendAlertMail(const TTaggedLines& body, const std::string& subject, const std::string& recipients,
                               const TMailSettings& settings, TSendMailDoneEvent onDone);
    virtual void ShowAlertError(const QString& text, const QString& caption);
    // The commands' seams: a row's web server (the scan's item), opening an
    // address in the desktop's browser and an information box.
    virtual std::optional<TWebServer> WebServerOf(TNodeObject* node) const;
    virtual void OpenUrl(const QUrl& url);
    virtual void ShowInformation(const QString& text);
    // Windows other than this one are translated each time they are shown.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend const std::vector<TSettingKey>& MainWindowSettings();

    void CreateLayout();
    void CreateActions();
    void CreateMenus();
    void ConnectCommands();
    void ChooseMacFormat(int value);
    void TranslateProductTexts();
    QAction* NewAction(const char* caption, const char* hint, int image);
    // An action's English caption and hint (none: nullptr), shown translated
    // now and after every language change.
    void SetActionTexts(QAction* action, const char* caption, const char* hint);
    void LoadMailPassword(const std::string& stored);
    void SaveMailPassword();
    void TellPasswordNotKept();
    void NoticeOnce(bool& told, const QString& text);
    void TellDatabaseFallback();
    void RecordResult(const TWorkerThread& worker);
    void FinishScan();
    void TakeCarriedRequests();
    // Shows a failure of the engine's own work after the current hand-over.
    void ReportScanFailure(const QString& text);

    TStartOptions Options_;
    QActionGroup* MacFormatGroup_ = nullptr;
    QActionGroup* LanguageGroup_ = nullptr;
    std::unique_ptr<TQtUpdateUi> UpdateUi_;
    std::unique_ptr<TSecretStore> Secrets_;
    // The password as last read from or written to the secret store.
    std::string StoredPassword_;
    // Settings or records that could not be read at start-up, told after it.
    QStringList LoadErrors_;
    bool PasswordNoticeGiven_ = false;
    bool SecretStoreUnavailable_ = false;
    std::string SecretStoreError_;
    bool DatabaseNoticeGiven_ = false;
    bool Destroying_ = false;
    // A failure of the running scan has been shown already.
    bool ScanFailureReported_ = false;
    // The running (or last) scan probes one sighted address, not the subnet.
    bool OneAddressScan_ = false;
    // A full scan fell due while a one-address scan ran; it starts when that ends.
    bool FullScanWaiting_ = false;
    // DHCP sightings left queued by a one-address scan that gave way to a
    // full scan; the next scan to start queues them first.
    std::vector<TIPAddr> CarriedRequests_;
    // Addresses that neighbour-table sightings may still add to the running
    // scan (those of DHCP requests need no room).
    std::uint64_t SightingRoom_ = 0;
};

}
