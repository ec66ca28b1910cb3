/*
 * Tests the Linux side of TOSUtil, each one made through CreatePlatformOSUtil against a private
 * temporary folder and an environment changed through TEnvGuard. Before each test the fixture
 * points HOME at the temporary folder and unsets XDG_DATA_HOME and XDG_STATE_HOME, so folder
 * answers depend only on what a test sets. Outside sources are replaced where needed: a gsettings
 * script placed first on PATH, host names set in a child's own UTS namespace, locales compiled
 * into a private LOCPATH, and file times set with utimensat.
 */
#include "base/OSUtil.h"
#include "tests/base/EnvGuard.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include <gtest/gtest.h>

using namespace corvane;
namespace fs = std::filesystem;

// glibc keeps the search path of locales loaded through LOCPATH (used below for
// private test locales) for the life of the process; not a leak of ours.
extern "C" const char* __lsan_default_suppressions()
{
    // The returned text is the LeakSanitizer suppression list, one "leak:" pattern per line
    // matched against the stacks of reported leaks.
    return "leak:__argz_add_sep\n";
}

namespace {

// The stream is a temporary, so the file is flushed and closed at the end of the statement, before
// chmod sets the mode that lets a script run from PATH.
void WriteFile(const std::string& path, const std::string& content, mode_t mode = 0644)
{
    std::ofstream(path) << content;
    ::chmod(path.c_str(), mode);
}

// Counts direct entries only, without recursing; used to show that IsDirWritable leaves no probe
// file behind.
std::size_t EntryCount(const fs::path& dir)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

class OSUtilTest : public ::testing::Test {
protected:
    test::TTempDir Temp;
    test::TEnvGuard Env;
    // Made before SetUp changes HOME, and variables keep changing after that, so the tests expect
    // each call to read the environment at that moment.
    std::unique_ptr<TOSUtil> OS = CreatePlatformOSUtil();

    void SetUp() override
    {
        Env.Set("HOME", Temp.Path().string());
        // Passing std::nullopt unsets the variable rather than setting it empty.
        Env.Set("XDG_DATA_HOME", std::nullopt);
        Env.Set("XDG_STATE_HOME", std::nullopt);
    }
};

} // namespace

TEST_F(OSUtilTest, DataFoldersFollowTheBaseDirectoryRules)
{
    const std::string home = Temp.Path().string();
    struct Case {
        std::optional<std::string> variable; // XDG_DATA_HOME and XDG_STATE_HOME get this value
        std::string roaming, local;
    };
    // Unset, empty and relative values fall back to folders under HOME; an absolute value is used
    // with its trailing slashes dropped, and the folder is created.
    const Case cases[] = {
        {std::nullopt, home + "/.local/share", home + "/.local/state"},
        {"", home + "/.local/share", home + "/.local/state"},
        {"relative/dir", home + "/.local/share", home + "/.local/state"}, // relative paths are invalid
        {home + "/x/y//", home + "/x/y", home + "/x/y"},                   // created, trailing "/" dropped
    };
    for (const Case& c : cases) {
        Env.Set("XDG_DATA_HOME", c.variable);
        Env.Set("XDG_STATE_HOME", c.variable);
        SCOPED_TRACE(c.variable.value_or("(unset)"));
        EXPECT_EQ(OS->GetAppDataDir(), c.roaming);
        EXPECT_EQ(OS->GetLocalAppDataDir(), c.local);
        EXPECT_TRUE(fs::is_directory(c.roaming)) << "the folder is created when missing";
        EXPECT_TRUE(fs::is_directory(c.local));
    }
    // The shared data folder ignores the environment and is a fixed system path.
    EXPECT_EQ(OS->GetCommonAppDataDir(), "/var/lib");
}

TEST_F(OSUtilTest, AppDataPathAppendsOnlyTheGivenNamesAndCreatesNone)
{
    // XDG_DATA_HOME is unset by the fixture, so the data folder is the default under the temporary
    // HOME.
    const std::string base = Temp.Path().string() + "/.local/share";
    struct Case { const char *sub1, *sub2, *expected; };
    // Empty names add nothing: ("", "") gives the base itself and ("Quillon", "") gives base +
    // "/Quillon".
    const Case cases[] = {
        {"", "", ""},
        {"", "Corvane", "/Corvane"},
        {"Quillon", "", "/Quillon"},
        {"Quillon", "Corvane", "/Quillon/Corvane"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OS->AppDataPath(c.sub1, c.sub2), base + c.expected) << c.sub1 << "|" << c.sub2;
    }
    // AppDataPath only builds the path text; none of the named subfolders is created.
    EXPECT_FALSE(fs::exists(base + "/Quillon"));
    EXPECT_FALSE(fs::exists(base + "/Corvane"));
}

TEST_F(OSUtilTest, DarkThemeFromGtkThemeOrTheColourScheme)
{
    // A stand-in gsettings on PATH answers with the scheme under test.
    const std::string bin = Temp / "bin";
    fs::create_directory(bin);
    struct Case {
        std::optional<std::string> gtkTheme;
        const char* gsettings; // script body; nullptr: no gsettings at all
        bool dark;
    };
    // A GTK_THEME ending in ":dark" decides alone, with no gsettings present; a plain theme name
    // falls through to the colour scheme, and a non-zero exit counts as no answer even when the
    // output says prefer-dark.
    const Case cases[] = {
        {std::nullopt, "echo \"'prefer-dark'\"", true},
        {std::nullopt, "echo \"'default'\"", false},
        {std::nullopt, "echo \"'prefer-light'\"", false},
        {std::nullopt, "echo \"No such key 'color-scheme'\" >&2; exit 1", false},
        {std::nullopt, "echo \"'prefer-dark'\"; exit 1", false}, // a failed call proves nothing
        {std::nullopt, nullptr, false},
        {std::string("Adwaita:dark"), nullptr, true},
        {std::string("Adwaita"), "echo \"'prefer-dark'\"", true},
        {std::string("Adwaita"), "echo \"'default'\"", false},
    };
    for (const Case& c : cases) {
        // Removing first keeps one case's script from answering for the next.
        fs::remove(bin + "/gsettings");
        if (c.gsettings)
            WriteFile(bin + "/gsettings", std::string("#!/bin/sh\n") + c.gsettings + "\n", 0755);
        // PATH holds only bin, so without a script there is no gsettings to find at all.
        Env.Set("PATH", bin);
        Env.Set("GTK_THEME", c.gtkTheme);
        EXPECT_EQ(OS->IsDarkTheme(), c.dark) << (c.gtkTheme ? *c.gtkTheme : "-") << " / "
                                             << (c.gsettings ? c.gsettings : "no gsettings");
    }
}

// The script sleeps 30 s, so IsDarkTheme can only return false within 20 s if it stops waiting on
// the tool.
TEST_F(OSUtilTest, DarkThemeGivesUpOnAHangingSettingsTool)
{
    const std::string bin = Temp / "bin";
    fs::create_directory(bin);
    WriteFile(bin + "/gsettings", "#!/bin/sh\nexec sleep 30\n", 0755);
    // /usr/bin and /bin stay on PATH so that the script can find sleep.
    Env.Set("PATH", bin + ":/usr/bin:/bin");
    Env.Set("GTK_THEME", std::nullopt);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(OS->IsDarkTheme());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(OSUtilTest, ComputerNameIsTheHostNameUpToItsFirstDotAndAtMost15Characters)
{
    // Each host name is set in a private UTS namespace of a child process.
    struct Case { const char *hostname, *expected; };
    // Cases cover a cut at the first dot ("box.example.org" gives "box"), a cut at 15 characters
    // ("averyveryverylonghostname" gives "averyveryverylo"), and a first part of exactly 15 before
    // the dot.
    const Case cases[] = {
        {"scanner", "scanner"},
        {"box.example.org", "box"},
        {"averyveryverylonghostname", "averyveryverylo"},
        {"exactly15chars1.lan", "exactly15chars1"},
    };
    for (const Case& c : cases) {
        // The host name is changed in a child so that the test process keeps its own.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child ends with _exit, which skips atexit handlers and stdio flushing inherited from
        // the test process.
        if (pid == 0) {
            // Only root may unshare a UTS namespace directly; other users first enter a new user
            // namespace in which they hold that right.
            const int flags = ::geteuid() == 0 ? CLONE_NEWUTS : CLONE_NEWUSER | CLONE_NEWUTS;
            // Exit code 2 means the namespace could not be set up, kept apart from 1 for a wrong
            // name, so the parent skips instead of failing.
            if (::unshare(flags) != 0 || ::sethostname(c.hostname, std::strlen(c.hostname)) != 0)
                ::_exit(2);
            ::_exit(CreatePlatformOSUtil()->GetComputerName() == c.expected ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 2)
            GTEST_SKIP() << "cannot create a UTS namespace here";
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.hostname;
    }
}

TEST_F(OSUtilTest, UserAndAdministrator)
{
    EXPECT_FALSE(OS->GetUserName().empty());
    if (::geteuid() == 0) {
        EXPECT_EQ(OS->GetUserName(), "root");
        EXPECT_TRUE(OS->IsAdmin());
    }
    // The small icon size is fixed at 16 by 16.
    const TSize icon = OS->GetSmallIconSize();
    EXPECT_EQ(icon.Width, 16);
    EXPECT_EQ(icon.Height, 16);
}

TEST_F(OSUtilTest, FirstDayOfWeekFollowsTheTimeLocale)
{
    // Locales compiled into a private folder, so the test needs none installed.
    const std::string locales = Temp / "locales";
    fs::create_directory(locales);
    // If localedef fails for either locale the test is skipped instead of failing.
    for (const char* name : {"en_US", "de_DE"}) {
        const std::string cmd = "localedef -i " + std::string(name) + " -f UTF-8 " + locales + "/" + name +
                                ".UTF-8 >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0)
            GTEST_SKIP() << "localedef or the locale sources are missing";
    }
    // LOCPATH makes the C library look for locales in the private folder first.
    Env.Set("LOCPATH", locales);
    Env.Set("LC_ALL", std::nullopt);
    Env.Set("LANG", std::nullopt);
    struct Case {
        const char* variable;
        const char* locale;
        int expected;
    };
    // GetFirstDayOfWeek answers 1 for Monday and 7 for Sunday; LC_TIME, LC_ALL and LANG each
    // decide when set alone, and an unknown locale gives Monday.
    const Case cases[] = {
        {"LC_TIME", "en_US.UTF-8", 7}, // Sunday
        {"LC_TIME", "de_DE.UTF-8", 1}, // Monday
        {"LC_ALL", "de_DE.UTF-8", 1},
        {"LANG", "de_DE.UTF-8", 1},
        {"LC_ALL", "xx_YY.UTF-8", 1},  // a locale that does not exist: the default
    };
    for (const Case& c : cases) {
        // Clearing all three before setting one makes each case test a single variable.
        Env.Set("LC_TIME", std::nullopt);
        Env.Set("LC_ALL", std::nullopt);
        Env.Set("LANG", std::nullopt);
        Env.Set(c.variable, c.locale);
        EXPECT_EQ(OS->GetFirstDayOfWeek(), c.expected) << c.variable << "=" << c.locale;
    }
}

TEST_F(OSUtilTest, DiskSpaceOfAFolderAndOfNothing)
{
    int64_t freeBytes = -1, totalBytes = -1;
    ASSERT_TRUE(OS->GetDiskSpace(Temp.Path().string(), freeBytes, totalBytes));
    EXPECT_GT(totalBytes, 0);
    EXPECT_GE(freeBytes, 0);
    // The free space must lie between 0 and the total.
    EXPECT_LE(freeBytes, totalBytes);

    // On failure both outputs keep their -7 values, so GetDiskSpace writes nothing when it returns
    // false.
    int64_t untouchedFree = -7, untouchedTotal = -7;
    EXPECT_FALSE(OS->GetDiskSpace(Temp / "missing", untouchedFree, untouchedTotal));
    EXPECT_EQ(untouchedFree, -7);
    EXPECT_EQ(untouchedTotal, -7);
}

TEST_F(OSUtilTest, WritableFolderLeavesNoFileBehind)
{
    const std::string readOnly = Temp / "ro";
    fs::create_directory(readOnly);
    ::chmod(readOnly.c_str(), 0555);
    struct Case { std::string folder; bool writable; };
    // A trailing slash is accepted, a missing folder is reported and not created, and /proc is
    // refused even to root.
    const Case cases[] = {
        {Temp.Path().string(), true},
        {Temp.Path().string() + "/", true},
        {Temp / "missing", false},
        {"/proc", false},                          // refused even to root
        {readOnly, ::geteuid() == 0},              // root writes regardless of mode bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OS->IsDirWritable(c.folder), c.writable) << c.folder;
    }
    // Temp then holds only "ro", so every probe file was removed, including those in writable
    // folders.
    EXPECT_EQ(EntryCount(Temp.Path()), 1u) << "only the read-only folder remains";
    EXPECT_EQ(EntryCount(readOnly), 0u);
    EXPECT_FALSE(fs::exists(Temp / "missing"));
    ::chmod(readOnly.c_str(), 0755);
}

TEST_F(OSUtilTest, ExpandEnvVarsReplacesDefinedVariablesOnly)
{
    Env.Set("CORVANE_A", "alpha");
    Env.Set("CORVANE_EMPTY", "");
    Env.Set("CORVANE_UNSET", std::nullopt);
    struct Case { const char *text, *expected; };
    // Both $NAME and ${NAME} expand; a name ends at the first character that cannot be in a name,
    // as ".txt" shows; a set but empty variable expands to nothing, and undefined, unterminated,
    // empty-brace, digit and %NAME% forms are copied unchanged.
    const Case cases[] = {
        {"no variables here", "no variables here"},
        {"", ""},
        {"$CORVANE_A", "alpha"},
        {"${CORVANE_A}", "alpha"},
        {"x/$CORVANE_A/y", "x/alpha/y"},
        {"${CORVANE_A}beta", "alphabeta"},
        {"$CORVANE_A.txt", "alpha.txt"},
        {"[$CORVANE_EMPTY]", "[]"},
        {"$CORVANE_UNSET/x", "$CORVANE_UNSET/x"},   // undefined: kept as written
        {"${CORVANE_UNSET}", "${CORVANE_UNSET}"},
        {"${CORVANE_A", "${CORVANE_A"},               // unterminated
        {"cost: 5$ or $", "cost: 5$ or $"},
        {"$1 ${} $$", "$1 ${} $$"},
        {"%CORVANE_A%", "%CORVANE_A%"},               // not a Linux form
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OS->ExpandEnvVars(c.text), c.expected) << c.text;
    }
}

TEST_F(OSUtilTest, FileTimesAreLocalTimes)
{
    const std::string file = Temp / "data.bin";
    WriteFile(file, std::string(1234, 'x'));
    // 2021-03-04 05:06:07 UTC
    const timespec times[2] = {{1614834367, 0}, {1614834367, 250000000}};
    // The first timespec sets the access time and the second the modification time, 250 ms past
    // the whole second.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    struct Case { const char* tz; int hour; };
    // In POSIX TZ strings the offset is added to local time to reach UTC, so "XYZ-2" gives 05 + 2
    // = 07 and "ABC+10" gives 05 - 10 = 19 on the day before.
    const Case cases[] = {{"UTC0", 5}, {"XYZ-2", 7}, {"ABC+10", 19}};
    for (const Case& c : cases) {
        Env.Set("TZ", c.tz);
        TDateTime created = 0, modified = 0;
        int64_t size = 0;
        ASSERT_TRUE(OS->GetFileTimes(file, created, modified, size));
        const TDateTimeParts m = DecodeDateTime(modified);
        EXPECT_EQ(m.Hour, c.hour) << c.tz;
        EXPECT_EQ(m.Day, c.hour == 19 ? 3 : 4) << c.tz;
        EXPECT_EQ(m.Minute, 6);
        EXPECT_EQ(m.Second, 7);
        EXPECT_EQ(m.MilliSecond, 250);
        EXPECT_EQ(size, 1234);
        // utimensat cannot set a creation time, so created is only checked to be above 40000.
        EXPECT_GT(created, 40000.0) << "a real date";
    }

    TDateTime created = -1, modified = -1;
    int64_t size = -1;
    // On failure all three outputs keep their -1 values.
    EXPECT_FALSE(OS->GetFileTimes(Temp / "missing", created, modified, size));
    EXPECT_EQ(created, -1);
    EXPECT_EQ(modified, -1);
    EXPECT_EQ(size, -1);
}

TEST(OSServices, IsOneProcessWideInstance)
{
    // Two calls yield the same address, so OSServices hands out one shared object.
    EXPECT_EQ(&OSServices(), &OSServices());
}
