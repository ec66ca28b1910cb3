#pragma once
#include <functional>
#include <string>

namespace corvane {

// What the update window shows: fixed English texts (translated by the
// window when it is shown) and the two versions.
struct TUpdateDialogContent {
    std::string Title;          // "Update Found"
    std::string HeadlineFormat; // "New version of %s is available!"
    std::string AppTitle;       // fills the headline's %s
    std::string NewVersionLabel;  // "New version", followed by ": " and RemoteVersion
    std::string YourVersionLabel; // "Your version", followed by ": " and LocalVersion
    std::string ButtonText;     // "Download Now"
    std::string RemoteVersion;
    std::string LocalVersion;
};

// The user interface of the version check, implemented by the program's
// windows; every call comes on the user-interface thread.
class TUpdateUi {
public:
    enum class EMessageIcon { Information, Error };

    virtual ~TUpdateUi() = default;
    // A message box with an OK button.
    virtual void ShowMessage(const std::string& text, const std::string& caption, EMessageIcon icon) = 0;
    // The modal update window; its button runs downloadClick and closes the window.
    virtual void ShowUpdateDialog(const TUpdateDialogContent& content, const std::function<void()>& downloadClick) = 0;
    // Opens an address in the default web browser.
    virtual void OpenURL(const std::string& url) = 0;
};

}
