#pragma once
#include "base/Thread.h"
#include "core/UpdateUi.h"

#include <cstdint>
#include <memory>
#include <string>

namespace corvane {

// Where the version check looks, read at start-up from the environment:
// CORVANE_VERSION_URL (the full address of the version text file) and
// CORVANE_PRODUCT_URL (the download page). An unset address is empty, and
// without a version file address no check is ever made.
struct TUpdateAddresses {
    std::string VersionURL;
    std::string PageURL;

    static TUpdateAddresses FromEnvironment();
};

// The weekly version check: starts a TOnlineThread when a check is due and,
// on the user-interface thread, records the day and shows the outcome. A
// silent check (the only kind the program makes) shows nothing but the update
// window when the remote version differs. Lives as long as the main window;
// a check still running when it is destroyed reports to nobody.
class TOnlineUpdate {
public:
    TOnlineUpdate(std::string versionURL, std::string pageURL, TUpdateUi& ui);
    ~TOnlineUpdate();
    TOnlineUpdate(const TOnlineUpdate&) = delete;
    TOnlineUpdate& operator=(const TOnlineUpdate&) = delete;

    // Settings AutoUpdateEnabled and AutoUpdateChecked, loaded by the main window.
    bool AutoCheck = false;
    // Day number (whole days of TDateTime) of the last check; 0 means never.
    std::int32_t LastCheck = 0;

    const std::string VersionURL;
    const std::string PageURL;

    const std::string AppTitle = "Corvane";
    const std::string UpdateTitle = "Update Found";
    const std::string NewVersionLabel = "New version";
    const std::string YourVersionLabel = "Your version";
    const std::string HeadlineFormat = "New version of %s is available!";
    const std::string DownloadText = "Download Now";
    const std::string NoUpdateText = "No new version is available at this time. You are using the latest version.";
    const std::string RemoteErrorText = "Unable to read remote version information";
    const std::string LocalErrorText = "Unable to read local version information";

    // Automatic checking on, an address to check, and more than 7 whole days
    // since the last check (so a check on day D is next due at 00:00 of D+8).
    bool IsDue() const;
    // A silent check when one is due.
    void CheckIfDue();
    // Starts one check at once.
    void Check(bool silent);
    // The check's termination handler, on the user-interface thread.
    void ThreadTerminated(TThread& sender);
    void ShowUpdateDialog(const std::string& localVersion, const std::string& remoteVersion);
    void DownloadClick();

private:
    TUpdateUi& Ui_;
    // Checks still running hold a weak reference: once this object is gone,
    // their termination handler does nothing.
    std::shared_ptr<int> Alive_ = std::make_shared<int>(0);
};

}
