#pragma once
#include "core/MailSettings.h"
#include "gui/BaseDialog.h"

#include <optional>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QWidget;

namespace corvane {

class TCheckGroup;
class TFileNameEdit;
class TIfList;
class TPartialItem;
class TUpDownEdit;

// The settings window. It never reads or writes the settings table: the main
// window fills its controls, shows it modally and reads them back on OK
// (TfmCVNMain::acSettingsExecute). Three things take effect at once and are
// not undone by closing it through the title bar: prefixes added or deleted
// (stored through PartialList), the start-with-the-session switch (applied at
// every press of OK, also one that a check refuses) and test messages sent.
class TfmSettings : public TfmBaseDialog {
    Q_OBJECT
public:
    // `trayAvailable`: a notification area exists, so closing to it can be offered.
    TfmSettings(QWidget* owner, bool trayAvailable);
    ~TfmSettings() override;

    // The adapter chosen so far (its display name, empty for none) and the
    // main window's adapters (borrowed; may be null).
    void SetAdapters(const std::string& ifName, const TIfList* ifList);
    // The built-in relay (the one the alert e-mail uses) for a test message
    // while "Use automatic settings" is checked. Without one that option is
    // off and disabled, its tooltip saying why, so the user's own server is asked for.
    void SetRelay(std::optional<TMailSettings> relay);
    static constexpr const char* NoRelayHint =
        "No mail relay is set up for this installation: enter the settings of your own mail server.";
    // The display name of the adapter selected in cmbIfList, if any. Items
    // keep the name, not the adapter: a scan that starts while the window is
    // open refreshes the adapter list and frees its old items.
    std::optional<std::string> SelectedAdapterName() const;

    // ---- events ---------------------------------------------------------------
    void FormCreate();
    void FormShow();
    void btOKClick();
    void UpdateEmailControls();
    void cmbConnTypeChange();
    void acTestEmailUpdate();
    void acTestEmailExecute();
    void acAddPartialExecute();
    void acDelPartialExecute();
    void acDelPartialUpdate();
    void FillAdapters();
    // One row of lbPartialMatch: the prefix, a blank and the comment; the row keeps the item.
    void AddPartialRow(const TPartialItem& item);
    // The test message's outcome; uses nothing of the window, which may be
    // gone by then (`parent` is only where the box appears, null for none).
    static void TestEmailDone(QWidget* parent, bool success, const std::string& errorMessage);

    // ---- checks of OK: each throws with its translated message ----------------
    void ValidateAdapter() const;
    void ValidateEmail() const;
    void ValidateCustomRange() const;

    // The largest number of addresses the custom ranges may hold together.
    static constexpr long long MaxCustomRangeAddresses = 65535;
    // Up-down limits and steps.
    static constexpr int MinThreads = 64, MaxThreads = 256, ThreadsStep = 64;
    static constexpr int MinRescan = 0, MaxRescan = 1440, RescanStep = 10;
    // cgBehaviour items.
    enum { biCloseToTray = 0, biAutoStart = 1, biAutoUpdate = 2 };
    // cgScanningOptions items.
    enum { soDhcpMonitor = 0, soOnlineRecog = 1 };

    // ---- controls, page by page -------------------------------------------
    QTabWidget* pcSettings = nullptr;
    QPushButton* btOK = nullptr;

    QWidget* tsBasic = nullptr;
    QGroupBox* gbNetAdapter = nullptr;
    QComboBox* cmbIfList = nullptr;
    QGroupBox* gbScanSettings = nullptr;
    QLabel* lbMaxThreads = nullptr;
    TUpDownEdit* udMaxThreads = nullptr;
    QLabel* lbRescanFreq = nullptr;
    TUpDownEdit* udRescanFreq = nullptr;
    TCheckGroup* cgBehaviour = nullptr;

    QWidget* tsAdvanced = nullptr;
    QGroupBox* gbCustomRange = nullptr;
    QLineEdit* edCustomRange = nullptr;
    QGroupBox* gbPlaySound = nullptr;
    TFileNameEdit* fePlaySound = nullptr;
    QGroupBox* gbExecFile = nullptr;
    TFileNameEdit* feExecCommand = nullptr;
    TCheckGroup* cgScanningOptions = nullptr;
    QGroupBox* gbDataRetention = nullptr;
    QComboBox* cmbDataRetention = nullptr;

    QWidget* tsWhitelisting = nullptr;
    TCheckGroup* cgWhitelisting = nullptr;
    QGroupBox* gbPartialMatch = nullptr;
    QListWidget* lbPartialMatch = nullptr;
    QPushButton* btAdd = nullptr;
    QPushButton* btDelete = nullptr;

    QWidget* tsEmail = nullptr;
    QGroupBox* gbEmail = nullptr;
    QCheckBox* cbEnableEmail = nullptr;
    QCheckBox* cbAutoSmtp = nullptr;
    QLabel* lbRecipients = nullptr;
    QLineEdit* leRecipients = nullptr;
    QLabel* lbMailServer = nullptr;
    QLineEdit* leMailServer = nullptr;
    QLabel* lbMailSender = nullptr;
    QLineEdit* leMailSender = nullptr;
    QLabel* lbUserName = nullptr;
    QLineEdit* leUserName = nullptr;
    QLabel* lbPassword = nullptr;
    QLineEdit* lePassword = nullptr;
    QLabel* lbConnection = nullptr;
    QComboBox* cmbConnType = nullptr;
    QPushButton* btTest = nullptr;
    QCheckBox* cbEmailOnce = nullptr;

    // alSettings
    QAction* acTestEmail = nullptr;
    QAction* acAddPartial = nullptr;
    QAction* acDelPartial = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A tab of pcSettings, after the ones made before it.
    QWidget* NewPage(const char* name, const char* caption);
    void CreateBasicPage();
    void CreateAdvancedPage();
    void CreateWhitelistingPage();
    void CreateEmailPage();
    void CreateActions();

    // Set by SetAdapters.
    std::string IfName_;
    const TIfList* IfList_ = nullptr;
    std::optional<TMailSettings> Relay_;
    const bool TrayAvailable_;
};

}
