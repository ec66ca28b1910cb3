// The main window's settings: the table of keys, loading, saving in one
// transaction, and applying them.
#include "gui/MainWindow.h"

#include "core/OnlineUpdate.h"
#include "gui/ErrorBox.h"
#include "gui/MainWindowSettings.h"
#include "gui/Pending.h"
#include "gui/SecretStore.h"
#include "gui/Translate.h"
#include "gui/TrayIcon.h"

#include <QAction>

#include <cmath>

namespace corvane {

namespace {

constexpr const char* PasswordKey = "AdvMailPassword";

bool AsBool(const TSettingValue& v)
{
    if (const auto* b = std::get_if<bool>(&v))
        return *b;
    if (const auto* i = std::get_if<std::int32_t>(&v))
        return *i != 0;
    return false;
}

std::int32_t AsInt(const TSettingValue& v)
{
    if (const auto* i = std::get_if<std::int32_t>(&v))
        return *i;
    if (const auto* b = std::get_if<bool>(&v))
        return *b ? -1 : 0;
    return 0;
}

std::string AsText(const TSettingValue& v)
{
    const auto* s = std::get_if<std::string>(&v);
    return s ? *s : std::string();
}

TDateTime AsDateTime(const TSettingValue& v)
{
    const auto* d = std::get_if<TDateTime>(&v);
    return d ? *d : 0;
}

// Descriptors of a field of the window.
template <class T>
TSettingKey Field(const char* name, T TfmCVNMain::*member, T def)
{
    TSettingKey key;
    key.Name = name;
    if constexpr (std::is_same_v<T, bool>) {
        key.Default = [def](const TfmCVNMain&) { return TSettingValue(def); };
        key.Load = [member](TfmCVNMain& w, const TSettingValue& v) { w.*member = AsBool(v); };
        key.Save = [member](const TfmCVNMain& w) { return TSettingValue(w.*member); };
    } else if constexpr (std::is_same_v<T, std::string>) {
        key.Default = [def](const TfmCVNMain&) { return TSettingValue(def); };
        key.Load = [member](TfmCVNMain& w, const TSettingValue& v) { w.*member = AsText(v); };
        key.Save = [member](const TfmCVNMain& w) { return TSettingValue(w.*member); };
    } else if constexpr (std::is_same_v<T, TDateTime>) {
        key.Default = [def](const TfmCVNMain&) { return TSettingValue(def); };
        key.Load = [member](TfmCVNMain& w, const TSettingValue& v) { w.*member = AsDateTime(v); };
        key.Save = [member](const TfmCVNMain& w) { return TSettingValue(w.*member); };
    } else {
        // Integers, the 0..255 ones included: stored as 32-bit numbers; a byte
        // field keeps the low eight bits of whatever was stored.
        key.Default = [def](const TfmCVNMain&) { return TSettingValue(static_cast<std::int32_t>(def)); };
        key.Load = [member](TfmCVNMain& w, const TSettingValue& v) { w.*member = static_cast<T>(AsInt(v)); };
        key.Save = [member](const TfmCVNMain& w) { return TSettingValue(static_cast<std::int32_t>(w.*member)); };
    }
    return key;
}

TSettingKey Custom(const char* name, std::function<TSettingValue(const TfmCVNMain&)> def,
                   std::function<void(TfmCVNMain&, const TSettingValue&)> load,
                   std::function<TSettingValue(const TfmCVNMain&)> save)
{
    return TSettingKey{name, std::move(def), std::move(load), std::move(save)};
}

} // namespace

const std::vector<TSettingKey>& MainWindowSettings()
{
    using W = TfmCVNMain;
    static const std::vector<TSettingKey> keys = {
        Field("GenRescanFreq", &W::GenRescanFreq, std::int32_t{30}),
        Field("GenNextRescan", &W::GenNextRescan, TDateTime{0}),
        Field("GenIfName", &W::GenIfName, std::string()),
        Field("GenMaxThreads", &W::GenMaxThreads, std::int32_t{128}),
        Field("GenMinToTray", &W::GenMinToTray, false),
        Custom(
            "GenSortColumn", [](const W&) { return TSettingValue(std::int32_t{0}); },
            [](W& w, const TSettingValue& v) { w.stMainView->SetSort(AsInt(v), w.stMainView->SortDirection()); },
            [](const W& w) { return TSettingValue(std::int32_t{w.stMainView->SortColumn()}); }),
        Custom(
            "GenSortDesc", [](const W&) { return TSettingValue(std::int32_t{0}); },
            [](W& w, const TSettingValue& v) {
                w.stMainView->SetSort(w.stMainView->SortColumn(), AsInt(v) == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
            },
            [](const W& w) {
                return TSettingValue(std::int32_t{w.stMainView->SortDirection() == Qt::DescendingOrder ? 1 : 0});
            }),
        Field("GenSoundAlert", &W::GenSoundAlert, std::string()),
        Field("GenExecCommand", &W::GenExecCommand, std::string()),
        Custom(
            "Language", [](const W&) { return TSettingValue(pending::CurrentLanguage()); },
            [](W&, const TSettingValue& v) { pending::SetLanguage(AsText(v)); },
            [](const W&) { return TSettingValue(pending::CurrentLanguage()); }),
        Custom(
            "AutoUpdateEnabled", [](const W&) { return TSettingValue(true); },
            [](W& w, const TSettingValue& v) { w.UpdateChecker->AutoCheck = AsBool(v); },
            [](const W& w) { return TSettingValue(w.UpdateChecker->AutoCheck); }),
        Custom(
            "AutoUpdateChecked", [](const W&) { return TSettingValue(TDateTime{0}); },
            [](W& w, const TSettingValue& v) {
                w.UpdateChecker->LastCheck = static_cast<std::int32_t>(std::trunc(AsDateTime(v)));
            },
            [](const W& w) { return TSettingValue(static_cast<TDateTime>(w.UpdateChecker->LastCheck)); }),
        Custom(
            "AdvCustRange", [](const W&) { return TSettingValue(std::string()); },
            [](W& w, const TSettingValue& v) { w.AdvCustRange = AsText(v); },
            [](const W& w) { return TSettingValue(w.AdvCustRange); }),
        Field("AdvAutoKnownLaa", &W::AdvAutoKnownLaa, false),
        Field("AdvDhcpMonitor", &W::AdvDhcpMonitor, true),
        Field("AdvOnlineRecog", &W::AdvOnlineRecog, true),
        Field("AdvDataRetention", &W::AdvDataRetention, std::uint8_t{1}),
        Field("AdvAutoSmtp", &W::AdvAutoSmtp, true),
        Field("AdvEmailOnce", &W::AdvEmailOnce, true),
        Field("AdvEnableMail", &W::AdvEnableMail, false),
        Field("AdvMailServer", &W::AdvMailServer, std::string()),
        Field("AdvMailSender", &W::AdvMailSender, std::string()),
        Field("AdvRecipients", &W::AdvRecipients, std::string()),
        Field("AdvMailUserName", &W::AdvMailUserName, std::string()),
        // The secret itself lives in the secret store; the table keeps the key, empty.
        Custom(
            PasswordKey, [](const W&) { return TSettingValue(std::string()); },
            [](W& w, const TSettingValue& v) { w.LoadMailPassword(AsText(v)); },
            [](const W&) { return TSettingValue(std::string()); }),
        Field("AdvMailConnection", &W::AdvMailConnection, std::uint8_t{0}),
        Custom(
            "ViewMACSeparator", [](const W&) { return TSettingValue(std::int32_t{1}); },
            [](W& w, const TSettingValue& v) { w.SetMacSeparator(AsInt(v)); },
            [](const W& w) { return TSettingValue(std::int32_t{w.MacSeparator()}); }),
        Custom(
            "DarkMode", [](const W&) { return TSettingValue(pending::SystemDarkTheme()); },
            [](W& w, const TSettingValue& v) { w.acDarkMode->setChecked(AsBool(v)); },
            [](const W& w) { return TSettingValue(w.acDarkMode->isChecked()); }),
    };
    return keys;
}

void TfmCVNMain::LoadSettings()
{
    for (const TSettingKey& key : MainWindowSettings())
        key.Load(*this, pending::ReadSetting(key.Name, key.Default(*this)));
    pending::LoadDeviceStore();
    pending::LoadPartialList();
}

void TfmCVNMain::SaveSettings()
{
    pending::BeginTransaction();
    try {
        for (const TSettingKey& key : MainWindowSettings())
            pending::WriteSetting(key.Name, key.Save(*this));
        pending::Commit();
    } catch (...) {
        pending::Rollback();
        throw;
    }
    SaveMailPassword();
}

void TfmCVNMain::LoadMailPassword(const std::string& stored)
{
    if (!Secrets_)
        Secrets_ = NewSecretStore();
    std::string secret;
    std::string error;
    const auto result = Secrets_ ? Secrets_->Read(PasswordKey, secret, error) : TSecretStore::EResult::Unavailable;
    if (result == TSecretStore::EResult::Ok) {
        AdvMailPassword = secret;
        StoredPassword_ = secret;
        return;
    }
    // A password an older version left in the table is taken over and moved
    // to the secret store by the next save.
    AdvMailPassword = stored;
    StoredPassword_.clear();
    if (result == TSecretStore::EResult::Unavailable)
        SecretStoreUnavailable_ = true;
}

void TfmCVNMain::SaveMailPassword()
{
    if (AdvMailPassword == StoredPassword_)
        return;
    if (!Secrets_)
        Secrets_ = NewSecretStore();
    std::string error;
    const auto result = Secrets_ ? Secrets_->Write(PasswordKey, AdvMailPassword, error) : TSecretStore::EResult::Unavailable;
    if (result == TSecretStore::EResult::Ok) {
        StoredPassword_ = AdvMailPassword;
        return;
    }
    SecretStoreUnavailable_ = true;
    NoticeOnce(PasswordNoticeGiven_,
               L("The SMTP password cannot be kept in the desktop's secret store; it is used until the program ends and "
                 "must be entered again after a restart.") +
                   (error.empty() ? QString() : QStringLiteral("\n\n") + QString::fromStdString(error)));
}

void TfmCVNMain::ApplySettings()
{
    pending::Purge(AdvDataRetention);
    if (AppTrayIcon)
        AppTrayIcon->SetVisible(GenMinToTray || AutoStartEnabled);
    // The DHCP listener is started and stopped here once its module is in.
    const bool iconShown = AppTrayIcon && AppTrayIcon->Visible() && IsTrayAvailable();
    if (!iconShown && !isVisible())
        acShowAppExecute();
}

}
