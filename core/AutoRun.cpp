#include "core/AutoRun.h"
#include "base/ReplaceFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace corvane {
namespace {

std::filesystem::path HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    throw std::system_error(ENOENT, std::generic_category(), "Cannot find the home folder");
}

std::string RunningExecutable()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        throw std::system_error(ec, "Cannot read the program's path");
    return exe.string();
}

[[noreturn]] void ThrowErrno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// An entry is a few hundred bytes; a larger file is not one of ours to read.
constexpr std::streamsize MaxEntrySize = 64 * 1024;

// The entry's text; nullopt when it cannot be read as a file or is too large.
std::optional<std::string> ReadEntry(const std::filesystem::path& entry)
{
    std::ifstream in(entry, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(MaxEntrySize) + 1, '\0');
    in.read(text.data(), MaxEntrySize + 1);
    if (in.bad() || in.gcount() > MaxEntrySize)
        return std::nullopt;
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

std::string_view Trim(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The two switches by which desktops turn an autostart entry off: Hidden=true
// (the freedesktop rule) and X-GNOME-Autostart-enabled=false (GNOME and the
// desktops that follow it). Booleans read as the desktops' own key-file
// reader reads them: "true" or "1", "false" or "0".
struct TSwitch {
    std::string_view Key;
    std::string_view OffValues[2];
    std::string_view OnLine;
};
constexpr TSwitch Switches[] = {
    {"Hidden", {"true", "1"}, "Hidden=false"},
    {"X-GNOME-Autostart-enabled", {"false", "0"}, "X-GNOME-Autostart-enabled=true"},
};

// The switch that Line of the [Desktop Entry] group turns off; null for any other line.
const TSwitch* OffSwitch(std::string_view line)
{
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return nullptr;
    const std::string_view key = Trim(line.substr(0, equals));
    const std::string_view value = Trim(line.substr(equals + 1));
    for (const TSwitch& s : Switches)
        if (key == s.Key && (value == s.OffValues[0] || value == s.OffValues[1]))
            return &s;
    return nullptr;
}

// Calls Visit(line, offSwitch) for every line of the entry, without its line
// feed; offSwitch is the switch the line turns off, or null.
template <typename TVisit>
void ForEachEntryLine(std::string_view text, TVisit visit)
{
    bool inMainGroup = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::string_view trimmed = Trim(line);
        if (!trimmed.empty() && trimmed.front() == '[')
            inMainGroup = trimmed == "[Desktop Entry]";
        const bool lastLine = end == std::string_view::npos;
        const bool comment = !trimmed.empty() && trimmed.front() == '#';
        visit(line, inMainGroup && !comment ? OffSwitch(trimmed) : nullptr, lastLine);
    }
}

bool EntryTurnedOff(std::string_view text)
{
    bool off = false;
    ForEachEntryLine(text, [&off](std::string_view, const TSwitch* s, bool) { off = off || s != nullptr; });
    return off;
}

// The entry with every switch that turns it off turned on; other lines as they were.
std::string EntryTurnedOn(std::string_view text)
{
    std::string on;
    ForEachEntryLine(text, [&on](std::string_view line, const TSwitch* s, bool lastLine) {
        if (s) {
            on += s->OnLine;
            if (!line.empty() && line.back() == '\r')
                on += '\r';
        } else {
            on += line;
        }
        if (!lastLine)
            on += '\n';
    });
    return on;
}

// Writes Text beside the entry and moves it into place, so that the session
// never sees half an entry.
void WriteEntry(const std::filesystem::path& entry, const std::string& text)
{
    if (const int error = ReplaceFile(entry.string(), text, 0644, true); error != 0)
        throw std::system_error(error, std::generic_category(), "Cannot write " + entry.string());
}

} // namespace

std::filesystem::path TAutoRunStatus::EntryPath()
{
    std::filesystem::path config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        config = xdg;
    else
        config = HomeFolder() / ".config";
    return config / "autostart" / EntryName;
}

std::string TAutoRunStatus::QuoteExecArgument(std::string_view argument)
{
    // Inside the quotes '"', '`', '$' and '\' take a backslash, and '%' is
    // doubled so that it is not read as a field code. The Exec value is a
    // string value too, whose own escapes are undone first: every backslash is
    // written twice, and control characters as escapes.
    std::string quoted = "\"";
    for (const char c : argument) {
        switch (c) {
        case '"': case '`': case '$': case '\\':
            quoted += '\\';
            quoted += c;
            break;
        case '%':
            quoted += "%%";
            break;
        default:
            quoted += c;
        }
    }
    quoted += '"';
    std::string value;
    for (const char c : quoted) {
        switch (c) {
        case '\\': value += "\\\\"; break;
        case '\n': value += "\\n"; break;
        case '\t': value += "\\t"; break;
        case '\r': value += "\\r"; break;
        default: value += c;
        }
    }
    return value;
}

std::string TAutoRunStatus::EntryText(const std::string& executable)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Corvane\n"
           "Exec=" + QuoteExecArgument(executable) + "\n"
           "Terminal=false\n";
}

bool TAutoRunStatus::IsEnabled() const
{
    try {
        const std::filesystem::path entry = EntryPath();
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(entry, ec)))
            return false;
        const std::optional<std::string> text = ReadEntry(entry);
        return !text || !EntryTurnedOff(*text);
    } catch (...) {
        return false;
    }
}

void TAutoRunStatus::SetEnabled(bool value)
{
    const std::filesystem::path entry = EntryPath();
    std::error_code ec;
    const bool present = std::filesystem::exists(std::filesystem::symlink_status(entry, ec));
    if (!value) {
        if (present && ::unlink(entry.c_str()) != 0 && errno != ENOENT)
            ThrowErrno("Cannot remove " + entry.string());
        return;
    }
    if (present) {
        const std::optional<std::string> text = ReadEntry(entry);
        if (text && EntryTurnedOff(*text))
            WriteEntry(entry, EntryTurnedOn(*text));
        return;
    }
    std::filesystem::create_directories(entry.parent_path(), ec);
    if (ec)
        throw std::system_error(ec, "Cannot create " + entry.parent_path().string());
    WriteEntry(entry, EntryText(RunningExecutable()));
}

TAutoRunStatus& AutoRun()
{
    static TAutoRunStatus instance;
    return instance;
}

}
