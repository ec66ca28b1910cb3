// The main window's settings: the table of keys, loading, saving in one
// transaction, and applying them.
#include "gui/MainWindow.h"

#include "base/Language.h"
#include "base/OSUtil.h"
#include "core/Database.h"
#include "core/DeviceDict.h"
#include "core/OnlineUpdate.h"
#include "core/PartialList.h"
#include "net/CustomRange.h"
#include "net/DhcpThread.h"
#include "gui/ErrorBox.h"
#include "gui/MainWindowSettings.h"
#include "gui/SecretStore.h"
#include "gui/SettingsWindow.h"
#include "gui/Translate.h"
#include "gui/TrayIcon.h"

#include <QAction>

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvane {

namespace {

// One name serves both as the table key and as the secret store's entry name, so Read and Write in
// the password methods use the same key that the table row uses.
constexpr const char* PasswordKey = "AdvMailPassword";

// Descriptors of a field of the window; a number stored outside Min to Max
// (by default the field type's range) reads as the default.
template <class T>
TSettingKey Field(const char* name, T TfmCVNMain::*member, T def, std::int32_t min = INT32_MIN,
                  std::int32_t max = INT32_MAX)
{
    // Min and Max start at the full 32-bit range from the struct's defaults; only the integral
    // branch below narrows them.
    TSettingKey key;
    key.Name = name;
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        // The requested range is clamped to what T can hold. For a std::uint8_t with the default
        // arguments, Min = max(INT32_MIN, 0) = 0 and Max = min(INT32_MAX, 255) = 255. The
        // narrowing cast in Load then never sees a stored 300. bool is integral too and is
        // excluded by the test.
        key.Min = std::max<std::int64_t>(min, std::numeric_limits<T>::min());
        key.Max = std::min<std::int64_t>(max, std::numeric_limits<T>::max());
    }
    // Every branch captures def and the member pointer by value, so the key refers to nothing of
    // Field's own once it returns.
    if constexpr (std::is_same_v<T, bool>) {
        key.Default = [def](const TfmCVNMain&) { return TSettingValue(def); };
        key.Load = [member](TfmCVNMain& w, const TSettingValue& v) { w.*member = v.AsBool(); };
        key.Save = [member](const TfmCVNMain& w) { return TSettingValue(w.*member); };
    } else if constexpr (std::is_same_v<T, std::string>) {
        key.Default = [def](const TfmCVNMain&) { return TSettingValue(def); };
        key.Load = [member](TfmCVNMain& w, const TSettingValue& v) { w.*member = v.AsText(); };
        key.Save = [member](const TfmCVNMain& w) { return TSettingValue(w.*member); };
    } else if constexpr (std::is_same_v<T, TDateTime>) {
        // Date-times go through FromDateTime and AsDateTime rather than the plain constructor, so
        // the stored kind follows the default's kind.
        key.Default = [def](const TfmCVNMain&) { return TSettingValue::FromDateTime(def); };
        key.Load = [member](TfmCVNMain& w, const TSettingValue& v) { w.*member = v.AsDateTime(); };
        key.Save = [member](const TfmCVNMain& w) { return TSettingValue::FromDateTime(w.*member); };
    } else {
        // Integers, the 0..255 ones included: stored as 32-bit numbers.
        key.Default = [def](const TfmCVNMain&) { return TSettingValue(static_cast<std::int32_t>(def)); };
        // The range set above keeps a stored value inside T's range before this cast runs.
        key.Load = [member](TfmCVNMain& w, const TSettingValue& v) { w.*member = static_cast<T>(v.AsInt()); };
        key.Save = [member](const TfmCVNMain& w) { return TSettingValue(static_cast<std::int32_t>(w.*member)); };
    }
    return key;
}

// A custom key keeps Min and Max at the full 32-bit range. A stored number for it, such as the
// separator, is therefore never refused on range.
TSettingKey Custom(const char* name, std::function<TSettingValue(const TfmCVNMain&)> def,
                   std::function<void(TfmCVNMain&, const TSettingValue&)> load,
                   std::function<TSettingValue(const TfmCVNMain&)> save)
{
    // Aggregate order is Name, Default, Load, Save; Min and Max take the member defaults.
    return TSettingKey{name, std::move(def), std::move(load), std::move(save)};
}

} // namespace

// The table is built on the first call and then shared by LoadSettings and SaveSettings. Order
// matters: GenSortDesc's Load reads SortColumn(), which GenSortColumn's Load has just set. The
// Language default is the current language, so a missing key changes nothing, and the DarkMode
// default follows the desktop theme. The password key's Load passes the stored text on for
// take-over.
const std::vector<TSettingKey>& MainWindowSettings()
{
    using W = TfmCVNMain;
    static const std::vector<TSettingKey> keys = {
        Field("GenRescanFreq", &W::GenRescanFreq, std::int32_t{30}, TfmSettings::MinRescan, TfmSettings::MaxRescan),
        Field("GenNextRescan", &W::GenNextRescan, TDateTime{0}),
        Field("GenIfName", &W::GenIfName, std::string()),
        Field("GenMaxThreads", &W::GenMaxThreads, std::int32_t{128}, TfmSettings::MinThreads, TfmSettings::MaxThreads),
        Field("GenMinToTray", &W::GenMinToTray, false),
        Custom(
            "GenSortColumn", [](const W&) { return TSettingValue(std::int32_t{0}); },
            [](W& w, const TSettingValue& v) { w.stMainView->SetSort(v.AsInt(), w.stMainView->SortDirection()); },
            [](const W& w) { return TSettingValue(std::int32_t{w.stMainView->SortColumn()}); }),
        Custom(
            "GenSortDesc", [](const W&) { return TSettingValue(std::int32_t{0}); },
            [](W& w, const TSettingValue& v) {
                // Only a stored 1 means descending; 0 or any other number gives ascending.
                w.stMainView->SetSort(w.stMainView->SortColumn(), v.AsInt() == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
            },
            [](const W& w) {
                // Saved as 1 or 0, the two values the load rule tells apart.
                return TSettingValue(std::int32_t{w.stMainView->SortDirection() == Qt::DescendingOrder ? 1 : 0});
            }),
        Field("GenSoundAlert", &W::GenSoundAlert, std::string()),
        Field("GenExecCommand", &W::GenExecCommand, std::string()),
        Custom(
            "Language", [](const W&) { return TSettingValue(Lang().LanguageName()); },
            [](W&, const TSettingValue& v) { Lang().SetLanguage(v.AsText()); },
            [](const W&) { return TSettingValue(Lang().LanguageName()); }),
        Custom(
            "AutoUpdateEnabled", [](const W&) { return TSettingValue(true); },
            [](W& w, const TSettingValue& v) { w.UpdateChecker->AutoCheck = v.AsBool(); },
            [](const W& w) { return TSettingValue(w.UpdateChecker->AutoCheck); }),
        Custom(
            "AutoUpdateChecked", [](const W&) { return TSettingValue::FromDateTime(0); },
            [](W& w, const TSettingValue& v) {
                // std::trunc drops the fraction toward zero, so 45000.75 becomes 45000. The save
                // step turns it back into a date-time with no fraction.
                w.UpdateChecker->LastCheck = static_cast<std::int32_t>(std::trunc(v.AsDateTime()));
            },
            [](const W& w) { return TSettingValue::FromDateTime(static_cast<TDateTime>(w.UpdateChecker->LastCheck)); }),
        Custom(
            "AdvCustRange", [](const W&) { return TSettingValue(std::string()); },
            [](W& w, const TSettingValue& v) { w.CustomRanges->FromText(v.AsText()); },
            [](const W& w) { return TSettingValue(w.CustomRanges->ToText()); }),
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
            [](W& w, const TSettingValue& v) { w.LoadMailPassword(v.AsText()); },
            [](const W&) { return TSettingValue(std::string()); }),
        Field("AdvMailConnection", &W::AdvMailConnection, std::uint8_t{0}),
        Custom(
            "ViewMACSeparator", [](const W&) { return TSettingValue(std::int32_t{1}); },
            [](W& w, const TSettingValue& v) { w.SetMacSeparator(v.AsInt()); },
            [](const W& w) { return TSettingValue(std::int32_t{w.MacSeparator()}); }),
        Custom(
            "DarkMode", [](const W&) { return TSettingValue(OSServices().IsDarkTheme()); },
            [](W& w, const TSettingValue& v) { w.acDarkMode->setChecked(v.AsBool()); },
            [](const W& w) { return TSettingValue(w.acDarkMode->isChecked()); }),
    };
    return keys;
}

void TfmCVNMain::LoadSettings()
{
    // A value that cannot be read or used leaves its default and the rest
    // goes on: the program starts, and the user is told after start-up.
    const auto attempt = [this](const QString& what, const std::function<void()>& step) {
        try {
            step();
        } catch (...) {
            // The failure is recorded as "name: text" in LoadErrors_ and swallowed, so the loop
            // goes on to the next key.
            LoadErrors_ << what + QStringLiteral(": ") + CurrentExceptionText();
        }
    };
    for (const TSettingKey& key : MainWindowSettings())
        attempt(QString::fromLatin1(key.Name), [&] {
            // The default is made before the read because it both chooses how the stored value is
            // read and is the fallback.
            const TSettingValue def = key.Default(*this);
            try {
                key.Load(*this, Database().ReadValue(key.Name, def, key.Min, key.Max));
            } catch (...) {
                // If the read or the Load of the stored value throws, Load runs again with the
                // default. The member is then not left holding a partial or earlier value, and the
                // rethrow lets attempt record the failure. If this Load throws as well, that
                // exception is the one recorded.
                key.Load(*this, def);
                throw;
            }
        });
    // Each list gets its own attempt, after all keys, so a failure in one does not stop the other.
    attempt(L("All Devices"), [] { DeviceList().LoadFromDatabase(); });
    attempt(L("Partial match"), [] { PartialList().LoadFromDatabase(); });
}

void TfmCVNMain::SaveSettings()
{
    TDatabase& db = Database();
    // All keys are written in one transaction: either every key is committed or the writes are
    // rolled back.
    db.BeginTransaction();
    try {
        for (const TSettingKey& key : MainWindowSettings())
            db.WriteValue(key.Name, key.Save(*this));
        db.Commit();
    } catch (...) {
        try {
            db.Rollback();
        } catch (...) {
            // The failure that ended the writes is the one to report.
        }
        // The rethrow also skips SaveMailPassword, so the secret store is not written when the
        // table save failed.
        throw;
    }
    // The password reaches the secret store only after a successful commit; the table row itself
    // is written empty.
    SaveMailPassword();
}

void TfmCVNMain::LoadMailPassword(const std::string& stored)
{
    if (!Secrets_)
        Secrets_ = NewSecretStore();
    std::string secret;
    // A null store from NewSecretStore counts as Unavailable, with no read attempted.
    const auto result = Secrets_ ? Secrets_->Read(PasswordKey, secret, SecretStoreError_) : TSecretStore::EResult::Unavailable;
    if (result == TSecretStore::EResult::Ok) {
        AdvMailPassword = secret;
        // Both members set to the same secret let the next save see no change and skip the write.
        StoredPassword_ = secret;
        return;
    }
    // A password an older version left in the table is taken over and moved
    // to the secret store by the next save.
    AdvMailPassword = stored;
    // With StoredPassword_ cleared, any non-empty taken-over password differs, so the next save
    // writes it to the store.
    StoredPassword_.clear();
    // Only Unavailable marks the store as failed; any other non-Ok result leaves the next save
    // free to try.
    if (result == TSecretStore::EResult::Unavailable)
        SecretStoreUnavailable_ = true;
}

void TfmCVNMain::SaveMailPassword()
{
    // An unchanged password needs neither a write nor a notice.
    if (AdvMailPassword == StoredPassword_)
        return;
    // Once the store has failed, the password stays in memory for the run:
    // no further attempt (each may wait for the store).
    if (!SecretStoreUnavailable_) {
        if (!Secrets_)
            Secrets_ = NewSecretStore();
        if (Secrets_ && Secrets_->Write(PasswordKey, AdvMailPassword, SecretStoreError_) == TSecretStore::EResult::Ok) {
            StoredPassword_ = AdvMailPassword;
            return;
        }
        // A null store and a failed write both mark the store as failed for the rest of the run.
        SecretStoreUnavailable_ = true;
    }
    TellPasswordNotKept();
}

void TfmCVNMain::TellPasswordNotKept()
{
    // There is nothing to tell while the store works, or when no password would be lost.
    if (!SecretStoreUnavailable_ || AdvMailPassword.empty())
        return;
    // The store's error text is appended after a blank line only when there is one.
    const QString text = L("The SMTP password cannot be kept in the desktop's secret store; it is used until the program "
                           "ends and must be entered again after a restart.") +
                         (SecretStoreError_.empty() ? QString() : QStringLiteral("\n\n") + QString::fromStdString(SecretStoreError_));
    // A box would hold up the end of the program (the end of the session, say).
    if (Quitting || Destroying_) {
        qWarning("%s", qPrintable(text));
        return;
    }
    NoticeOnce(PasswordNoticeGiven_, text);
}

void TfmCVNMain::ApplySettings()
{
    try {
        // Records are purged according to the retention choice, 0 to 2 as the settings window
        // offers.
        Database().Purge(AdvDataRetention);
    } catch (...) {
        // A file found damaged by the purge is left for memory, and the user
        // is told after start-up; the program starts all the same.
        if (!Database().IsFallback())
            throw;
    }
    if (AppTrayIcon)
        AppTrayIcon->SetVisible(GenMinToTray || AutoStartEnabled);
    // The listener is created only when monitoring is on and none exists, and dropped only when it
    // is off and one exists. Applying an unchanged setting leaves a running listener alone.
    if (AdvDhcpMonitor && !DhcpListener)
        DhcpListener = NewDhcpListener();
    else if (!AdvDhcpMonitor && DhcpListener)
        DhcpListener.reset(); // stopped, woken and waited for; sightings in flight are handled
    const bool iconShown = AppTrayIcon && AppTrayIcon->Visible() && IsTrayAvailable();
    // When there is neither a usable tray icon nor a visible window, the window is shown, so the
    // program is never left running with nothing on screen.
    if (!iconShown && !isVisible())
        acShowAppExecute();
}

}
