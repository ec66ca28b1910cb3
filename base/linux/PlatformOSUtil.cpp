/*
 * Answers TOSUtil's questions on Linux from POSIX and glibc calls: the user and group databases,
 * XDG base directories, statx and statvfs, locale data, and a child process for the desktop theme.
 * Helpers in the anonymous namespace resolve the home folder, create folder chains, run a program
 * with a timeout and turn file times into TDateTime; CreatePlatformOSUtil hands out a fresh
 * instance behind the TOSUtil interface.
 */
#include "base/OSUtil.h"

#include <fcntl.h>
#include <grp.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <system_error>
#include <vector>

extern char** environ;

namespace corvane {
namespace {

std::string GetEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string HomeDir()
{
    // A non-empty HOME wins; else the password entry of the effective user, and "/" as a last
    // resort.
    std::string home = GetEnv("HOME");
    if (!home.empty())
        return home;
    // A fixed 16 KiB buffer; an entry that does not fit makes getpwuid_r fail, which falls through
    // to "/".
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

std::string WithoutTrailingSlash(std::string path)
{
    // A lone "/" is kept whole; "/a//" becomes "/a".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// mkdir -p; per-user folders are private (0700), as the base-directory rules ask.
void CreateFolders(const std::string& path)
{
    // Starting at 1 skips the root; mkdir runs on each prefix ending before a slash and on the
    // whole path, so "/a/b" gives "/a" then "/a/b", errors ignored.
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos == path.size() || path[pos] == '/')
            ::mkdir(path.substr(0, pos).c_str(), 0700); // an existing folder is fine
    }
}

// An XDG base directory: the variable when it holds an absolute path (relative
// ones are invalid and ignored), else the default under the home folder.
std::string XdgDir(const char* variable, const char* homeDefault)
{
    std::string dir = GetEnv(variable);
    if (dir.empty() || dir[0] != '/')
        dir = HomeDir() + "/" + homeDefault;
    dir = WithoutTrailingSlash(dir);
    CreateFolders(dir);
    return dir;
}

// Runs a program (found on PATH, no shell) and returns what it writes to its
// standard output; nothing when it cannot start, fails or takes too long.
std::optional<std::string> RunForOutput(const std::vector<std::string>& args, std::chrono::milliseconds timeout)
{
    int pipeFds[2];
    // O_CLOEXEC keeps the original pipe descriptors out of the child; the dup2 copy on descriptor
    // 1 is the child's only write end.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The parent then closes its own write end, so read returns 0 once the child's output is
    // closed.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return std::nullopt;
    }

    std::string output;
    bool timedOut = false;
    // One deadline covers the whole run; each poll waits only for the time left.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd pfd{pipeFds[0], POLLIN, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        // A poll error ends the loop without counting as a timeout; 0 ready means the deadline
        // passed.
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        char buf[512];
        const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Output past 64 KiB is still read but dropped so the child does not block on a full pipe;
        // one read may overshoot the cap by up to 511 bytes.
        if (output.size() < 65536)
            output.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    // A child still running at the deadline is killed first, so waitpid reaps it instead of
    // waiting on.
    if (timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal or exiting non-zero yields nothing, even if it wrote output.
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TDateTime LocalDateTime(const timespec& ts)
{
    std::tm local{};
    const std::time_t secs = ts.tv_sec;
    // A time that localtime_r cannot convert yields TDateTime 0; milliseconds are truncated from
    // the nanoseconds.
    if (!localtime_r(&secs, &local))
        return 0;
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec, static_cast<int>(ts.tv_nsec / 1000000));
}

bool IsNameChar(char c, bool first)
{
    // Shell-style variable name: letters, digits and underscore, no digit first.
    return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (!first && c >= '0' && c <= '9');
}

class TPlatformOSUtil final : public TOSUtil {
public:
    // euid 0, or membership of a group that the distributions give
    // administrator rights through sudo (Debian/Ubuntu "sudo", "admin"; Fedora/Arch "wheel").
    bool IsAdmin() override
    {
        if (::geteuid() == 0)
            return true;
        // getgroups(0) gives the count; the extra slot is dropped by the resize, and getegid is
        // added because the supplementary list need not hold the effective group.
        const int count = ::getgroups(0, nullptr);
        if (count < 0)
            return false;
        std::vector<gid_t> groups(static_cast<std::size_t>(count) + 1);
        const int got = ::getgroups(count, groups.data());
        if (got < 0)
            return false;
        groups.resize(static_cast<std::size_t>(got));
        groups.push_back(::getegid());
        for (const char* name : {"sudo", "wheel", "admin"}) {
            std::vector<char> buf(16384);
            group gr{};
            group* found = nullptr;
            // A group name this system does not define is skipped.
            if (getgrnam_r(name, &gr, buf.data(), buf.size(), &found) != 0 || !found)
                continue;
            for (gid_t g : groups)
                if (g == found->gr_gid)
                    return true;
        }
        return false;
    }

    // GTK_THEME "<name>:dark" forces the dark variant; otherwise the desktop's
    // colour-scheme preference decides. Anything unreadable means light.
    bool IsDarkTheme() override
    {
        if (EndsWith(GetEnv("GTK_THEME"), ":dark"))
            return true;
        // gsettings gets two seconds; a missing program, a failure or a timeout all count as
        // light.
        const auto out = RunForOutput({"gsettings", "get", "org.gnome.desktop.interface", "color-scheme"},
                                      std::chrono::milliseconds(2000));
        return out && out->find("prefer-dark") != std::string::npos;
    }

    std::string GetUserName() override
    {
        std::vector<char> buf(16384);
        passwd pw{};
        passwd* found = nullptr;
        if (getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name)
            return "";
        return found->pw_name;
    }

    std::string GetComputerName() override
    {
        std::array<char, 256> buf{};
        // One byte is held back so the zeroed buffer ends in NUL even when the name is truncated.
        if (::gethostname(buf.data(), buf.size() - 1) != 0)
            return "";
        std::string name(buf.data());
        // Only the part before the first dot is kept, cut to 15 characters:
        // "buildserver-eu-west.lan" becomes "buildserver-eu-".
        name = name.substr(0, name.find('.'));
        if (name.size() > 15)
            name.resize(15);
        return name;
    }

    std::string GetAppDataDir() override { return XdgDir("XDG_DATA_HOME", ".local/share"); }

    std::string GetCommonAppDataDir() override
    {
        // Any mkdir error is ignored; the fixed path is returned either way.
        CreateFolders("/var/lib");
        return "/var/lib";
    }

    // No desktop-wide metric exists below the toolkit; the user interface
    // scales this for the screen's pixel ratio.
    TSize GetSmallIconSize() override { return {16, 16}; }

    int32_t GetFirstDayOfWeek() override
    {
        // A zero locale_t is newlocale's failure value; without the user's LC_TIME the result is
        // 1.
        locale_t loc = ::newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
        if (loc == static_cast<locale_t>(0))
            return 1;
        // _NL_TIME_WEEK_1STDAY is a date (yyyymmdd) whose weekday counts as day 1;
        // _NL_TIME_FIRST_WEEKDAY is the first day of the week counted from it.
        const auto week1 = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(::nl_langinfo_l(_NL_TIME_WEEK_1STDAY, loc)));
        const int firstWeekday = static_cast<unsigned char>(*::nl_langinfo_l(_NL_TIME_FIRST_WEEKDAY, loc));
        ::freelocale(loc);
        const int year = static_cast<int>(week1 / 10000), month = static_cast<int>(week1 / 100 % 100),
                  day = static_cast<int>(week1 % 100);
        if (firstWeekday < 1 || firstWeekday > 7 || !IsValidDate(year, month, day))
            return 1;
        const int base = DayOfWeekMonday1(EncodeDate(year, month, day));
        // Counts firstWeekday - 1 days on from the week-1 date's weekday, wrapping in 1..7; a
        // Sunday gives base 7, and firstWeekday 2 gives (6 + 1) % 7 + 1 = 1.
        return (base - 1 + firstWeekday - 1) % 7 + 1;
    }

    bool GetDiskSpace(const std::string& path, int64_t& freeBytes, int64_t& totalBytes) override
    {
        struct statvfs st {};
        if (::statvfs(path.c_str(), &st) != 0)
            return false;
        // f_bavail counts the blocks open to unprivileged users, in units of f_frsize, so reserved
        // blocks are not free space here.
        freeBytes = static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
        totalBytes = static_cast<int64_t>(st.f_blocks) * static_cast<int64_t>(st.f_frsize);
        return true;
    }

    bool IsDirWritable(const std::string& folder) override
    {
        std::string name = folder;
        if (name.empty() || name.back() != '/')
            name += '/';
        // mkstemp needs the name to end in six X's; the prefix is the first three letters of the
        // program's short name.
        name += std::string(program_invocation_short_name).substr(0, 3) + "XXXXXX";
        const int fd = ::mkstemp(name.data());
        if (fd < 0)
            return false;
        ::close(fd);
        // The probe file is removed; failing to delete it throws instead of returning false.
        if (::unlink(name.c_str()) != 0)
            throw std::system_error(errno, std::generic_category(), "Cannot delete " + name);
        return true;
    }

    std::string ExpandEnvVars(const std::string& text) override
    {
        std::string out;
        std::size_t i = 0;
        while (i < text.size()) {
            if (text[i] != '$') {
                out += text[i++];
                continue;
            }
            // next stays 0 when "${" lacks its closing brace, which marks the text as no
            // reference.
            std::size_t nameStart = i + 1, nameEnd = nameStart, next = 0;
            if (nameStart < text.size() && text[nameStart] == '{') {
                ++nameStart;
                nameEnd = nameStart;
                // "${}" and "${1x}" stop at once with nameEnd equal to nameStart, so they are kept
                // as written.
                while (nameEnd < text.size() && IsNameChar(text[nameEnd], nameEnd == nameStart))
                    ++nameEnd;
                next = nameEnd < text.size() && text[nameEnd] == '}' ? nameEnd + 1 : 0;
            } else {
                while (nameEnd < text.size() && IsNameChar(text[nameEnd], nameEnd == nameStart))
                    ++nameEnd;
                next = nameEnd;
            }
            const char* value = nullptr;
            if (next != 0 && nameEnd > nameStart)
                value = std::getenv(text.substr(nameStart, nameEnd - nameStart).c_str());
            if (!value) { // not a reference, or an undefined variable: keep it as written
                // Only the "$" is copied, and the rest is scanned again as plain text; "$$HOME"
                // keeps the first "$" and expands the second.
                out += text[i++];
                continue;
            }
            out += value;
            i = next;
        }
        return out;
    }

    // Creation is the file's birth time where the file system records one,
    // else its modification time.
    bool GetFileTimes(const std::string& path, TDateTime& created, TDateTime& modified, int64_t& size) override
    {
        struct statx st {};
        // STATX_BTIME is only requested; stx_mask tells whether the file system supplied it.
        if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
            return false;
        const timespec mtime{static_cast<time_t>(st.stx_mtime.tv_sec), static_cast<long>(st.stx_mtime.tv_nsec)};
        const timespec btime = (st.stx_mask & STATX_BTIME)
                                   ? timespec{static_cast<time_t>(st.stx_btime.tv_sec), static_cast<long>(st.stx_btime.tv_nsec)}
                                   : mtime;
        created = LocalDateTime(btime);
        modified = LocalDateTime(mtime);
        size = static_cast<int64_t>(st.stx_size);
        return true;
    }

    std::string GetLocalAppDataDir() override { return XdgDir("XDG_STATE_HOME", ".local/state"); }
};

} // namespace

std::unique_ptr<TOSUtil> CreatePlatformOSUtil()
{
    return std::make_unique<TPlatformOSUtil>();
}

}
