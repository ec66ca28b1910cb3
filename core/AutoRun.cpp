#include "core/AutoRun.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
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
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::symlink_status(EntryPath(), ec));
    } catch (...) {
        return false;
    }
}

void TAutoRunStatus::SetEnabled(bool value)
{
    const std::filesystem::path entry = EntryPath();
    std::error_code ec;
    const bool present = std::filesystem::exists(std::filesystem::symlink_status(entry, ec));
    if (value == present)
        return;
    if (!value) {
        if (::unlink(entry.c_str()) != 0 && errno != ENOENT)
            ThrowErrno("Cannot remove " + entry.string());
        return;
    }
    std::filesystem::create_directories(entry.parent_path(), ec);
    if (ec)
        throw std::system_error(ec, "Cannot create " + entry.parent_path().string());
    const std::string text = EntryText(RunningExecutable());
    // Written beside the entry and moved into place, so that the session never
    // sees half an entry.
    std::string temp = entry.string() + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        ThrowErrno("Cannot write " + entry.string());
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                         ::fchmod(fd, 0644) == 0;
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
        const int error = written ? errno : writeError;
        ::unlink(temp.c_str());
        throw std::system_error(error, std::generic_category(), "Cannot write " + entry.string());
    }
    if (::rename(temp.c_str(), entry.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        throw std::system_error(error, std::generic_category(), "Cannot write " + entry.string());
    }
}

TAutoRunStatus& AutoRun()
{
    static TAutoRunStatus instance;
    return instance;
}

}
