/*
 * Decides when a version check is due and starts each check as a self-freeing TOnlineThread. When
 * a check ends, its handler runs on the user-interface thread, records the day, and shows a
 * message or the update dialog through TUpdateUi. Alive_ is watched by a weak pointer in each
 * thread's handler, so a check that outlives this object does not call into it.
 */
#include "core/OnlineUpdate.h"

#include "base/Clock.h"
#include "core/OnlineThread.h"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace corvane {

TUpdateAddresses TUpdateAddresses::FromEnvironment()
{
    auto read = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    return {read("CORVANE_VERSION_URL"), read("CORVANE_PRODUCT_URL")};
}

TOnlineUpdate::TOnlineUpdate(std::string versionURL, std::string pageURL, TUpdateUi& ui)
    : VersionURL(std::move(versionURL)), PageURL(std::move(pageURL)), Ui_(ui)
{
}

TOnlineUpdate::~TOnlineUpdate() = default;

bool TOnlineUpdate::IsDue() const
{
    if (!AutoCheck || VersionURL.empty())
        return false;
    // The half millisecond added before trunc keeps a difference a hair short of a whole day from
    // losing that day. After a check on day D, D+8 00:00 gives 8, due, and D+7 23:59 gives 7, not
    // due.
    const double wholeDays = std::trunc(Now() - static_cast<TDateTime>(LastCheck) + 0.5 / MSecsPerDay);
    return wholeDays > 7;
}

void TOnlineUpdate::CheckIfDue()
{
    if (IsDue())
        Check(true);
}

void TOnlineUpdate::Check(bool silent)
{
    auto thread = std::make_unique<TOnlineThread>(VersionURL, silent);
    std::weak_ptr<int> alive = Alive_;
    thread->OnTerminate = [this, alive](TThread& sender) {
        // Runs on the user-interface thread, as does the destructor: no race.
        if (alive.lock())
            ThreadTerminated(sender);
    };
    // The started thread owns itself from here on, hence release instead of letting unique_ptr
    // delete it.
    thread->SetFreeOnTerminate(true);
    thread->Start();
    thread.release(); // it frees itself after its termination handler
}

void TOnlineUpdate::ThreadTerminated(TThread& sender)
{
    const auto& check = dynamic_cast<const TOnlineThread&>(sender);
    // The day is recorded whatever the outcome, so a failed check also waits over a week before
    // the next.
    LastCheck = static_cast<std::int32_t>(Today());
    switch (check.ReturnValue) {
    case 0:
        if (!check.Silent)
            Ui_.ShowMessage(NoUpdateText, AppTitle, TUpdateUi::EMessageIcon::Information);
        break;
    // A differing version shows the dialog even for a silent check; result 4 falls to default and
    // shows nothing.
    case 1:
        ShowUpdateDialog(check.LocalVersion, check.RemoteVersion);
        break;
    case 2:
        if (!check.Silent)
            Ui_.ShowMessage(LocalErrorText, AppTitle, TUpdateUi::EMessageIcon::Error);
        break;
    case 3:
        if (!check.Silent)
            Ui_.ShowMessage(RemoteErrorText, AppTitle, TUpdateUi::EMessageIcon::Error);
        break;
    default:
        break;
    }
}

void TOnlineUpdate::ShowUpdateDialog(const std::string& localVersion, const std::string& remoteVersion)
{
    TUpdateDialogContent content;
    content.Title = UpdateTitle;
    content.HeadlineFormat = HeadlineFormat;
    content.AppTitle = AppTitle;
    content.NewVersionLabel = NewVersionLabel;
    content.YourVersionLabel = YourVersionLabel;
    content.ButtonText = DownloadText;
    content.RemoteVersion = remoteVersion;
    content.LocalVersion = localVersion;
    Ui_.ShowUpdateDialog(content, [this] { DownloadClick(); });
}

void TOnlineUpdate::DownloadClick()
{
    // Without a page address the download button does nothing.
    if (!PageURL.empty())
        Ui_.OpenURL(PageURL);
}

}
