// The settings command of the main window: fills the settings window from the
// window's setting fields, shows it and takes the values back on OK.
#include "core/AutoRun.h"
#include "core/Database.h"
#include "core/DeviceDict.h"
#include "core/OnlineUpdate.h"
#include "core/PartialList.h"
#include "gui/CheckGroup.h"
#include "gui/ErrorBox.h"
#include "gui/FileNameEdit.h"
#include "gui/MainWindow.h"
#include "gui/SettingsWindow.h"
#include "gui/UpDownEdit.h"
#include "net/CustomRange.h"
#include "net/IfList.h"


#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <memory>

namespace corvane {

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string S(const QLineEdit* edit)
{
    return edit->text().toStdString();
}

// Every stored device whose address starts with an approved prefix becomes
// known with the prefix's comment; the others stay as they are.
void ApplyPrefixesToDevices()
{
    for (const auto& [mac, device] : DeviceList()) {
        std::string comment;
        if (!PartialList().Match(mac, comment))
            continue;
        device->Known = true;
        device->Info = comment;
        Database().SaveDevice(*device);
    }
}

} // namespace

void TfmCVNMain::acSettingsExecute()
{
    // The window's own list, built at start-up and refreshed before every full
    // scan; an unreadable list offers no adapter rather than no settings window.
    if (!Adapters) {
        try {
            Adapters = NewIfList();
        } catch (...) {
        }
    }
    auto dialog = std::make_unique<TfmSettings>(this, IsTrayAvailable());
    TfmSettings& w = *dialog;
    w.SetAdapters(GenIfName, Adapters.get());
    // The test message goes the way the alert e-mail goes.
    if (AlertRelay.Available())
        w.SetRelay(TMailSettings{AlertRelay.Server, AlertRelay.Sender, AlertRelay.UserName, AlertRelay.Key,
                                 static_cast<std::uint8_t>(EMailConnection::StartTLS), {}});

    w.udRescanFreq->SetPosition(GenRescanFreq);
    w.udMaxThreads->SetPosition(GenMaxThreads);
    w.cgBehaviour->SetChecked(TfmSettings::biCloseToTray, GenMinToTray);
    w.cgBehaviour->SetChecked(TfmSettings::biAutoUpdate, UpdateChecker->AutoCheck);
    w.edCustomRange->setText(Q(CustomRanges->ToText()));
    w.cgWhitelisting->SetChecked(0, AdvAutoKnownLaa);
    w.cgScanningOptions->SetChecked(TfmSettings::soDhcpMonitor, AdvDhcpMonitor);
    w.cgScanningOptions->SetChecked(TfmSettings::soOnlineRecog, AdvOnlineRecog);
    w.fePlaySound->SetFileName(Q(GenSoundAlert));
    w.feExecCommand->SetFileName(Q(GenExecCommand));
    if (AdvDataRetention <= 2)
        w.cmbDataRetention->setCurrentIndex(AdvDataRetention);
    w.cbEnableEmail->setChecked(AdvEnableMail);
    w.cbAutoSmtp->setChecked(AdvAutoSmtp);
    w.cbEmailOnce->setChecked(AdvEmailOnce);
    w.leMailServer->setText(Q(AdvMailServer));
    w.leMailSender->setText(Q(AdvMailSender));
    w.leRecipients->setText(Q(AdvRecipients));
    w.leUserName->setText(Q(AdvMailUserName));
    w.lePassword->setText(Q(AdvMailPassword));
    if (AdvMailConnection <= 2)
        w.cmbConnType->setCurrentIndex(AdvMailConnection);

    if (w.exec() == QDialog::Accepted) {
        GenRescanFreq = w.udRescanFreq->Position();
        GenMaxThreads = w.udMaxThreads->Position();
        GenMinToTray = w.cgBehaviour->Checked(TfmSettings::biCloseToTray);
        UpdateChecker->AutoCheck = w.cgBehaviour->Checked(TfmSettings::biAutoUpdate);
        CustomRanges->FromText(S(w.edCustomRange)); // checked by the window; empty clears them
        AdvAutoKnownLaa = w.cgWhitelisting->Checked(0);
        AdvDhcpMonitor = w.cgScanningOptions->Checked(TfmSettings::soDhcpMonitor);
        AdvOnlineRecog = w.cgScanningOptions->Checked(TfmSettings::soOnlineRecog);
        GenSoundAlert = w.fePlaySound->FileName().toStdString();
        GenExecCommand = w.feExecCommand->FileName().toStdString();
        if (w.cmbDataRetention->currentIndex() >= 0)
            AdvDataRetention = static_cast<std::uint8_t>(w.cmbDataRetention->currentIndex());
        // The window has applied the switch itself; its state is read again.
        AutoStartEnabled = AutoRun().IsEnabled();
        AdvEnableMail = w.cbEnableEmail->isChecked();
        AdvAutoSmtp = w.cbAutoSmtp->isChecked();
        AdvEmailOnce = w.cbEmailOnce->isChecked();
        AdvMailServer = S(w.leMailServer);
        AdvMailSender = S(w.leMailSender);
        AdvRecipients = S(w.leRecipients);
        AdvMailUserName = S(w.leUserName);
        AdvMailPassword = S(w.lePassword);
        if (w.cmbConnType->currentIndex() >= 0)
            AdvMailConnection = static_cast<std::uint8_t>(w.cmbConnType->currentIndex());
        if (const auto name = w.SelectedAdapterName())
            GenIfName = *name;
        dialog.reset();
        // A database failure here is told, and the apply step is skipped; it
        // must not escape, so that a first-run dialog opened at start-up
        // still lets the start-up finish.
        const bool saved = Guarded(this, [this] {
            ApplyPrefixesToDevices();
            ScheduleNextScan();
            SaveSettings();
        });
        if (!saved)
            return;
    }
    dialog.reset();
    ApplySettings();
    UpdateStatusBar();
}

}
