#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace corvane {

// Start with the desktop session, through the freedesktop autostart folder:
// the switch is on while the entry "Corvane.desktop" exists in
// $XDG_CONFIG_HOME/autostart (~/.config/autostart when the variable is unset
// or not an absolute path) and the desktop's own settings have not turned it
// off (Hidden=true or X-GNOME-Autostart-enabled=false in its [Desktop Entry]
// group). The entry starts the running executable by its full path. Used on
// the user-interface thread only.
class TAutoRunStatus {
public:
    static constexpr std::string_view EntryName = "Corvane.desktop";

    // Whether the entry exists and is not turned off; never fails (an
    // unreadable folder reads as off, an entry that cannot be read as on).
    bool IsEnabled() const;
    // true: writes the entry unless one exists, creating the folder when
    // missing; an existing entry keeps what it starts, and one the desktop
    // turned off gets its switches turned on, its other lines kept.
    // false: deletes the entry when it exists. Both are idempotent. A failure
    // throws std::system_error with the system's error.
    void SetEnabled(bool value);

    // The entry's full path.
    static std::filesystem::path EntryPath();
    // The entry's text for an executable.
    static std::string EntryText(const std::string& executable);
    // One argument of an Exec line: quoted, with the characters that quoting
    // and the string value's escapes reserve escaped.
    static std::string QuoteExecArgument(std::string_view argument);
};

// The process-wide instance.
TAutoRunStatus& AutoRun();

}
