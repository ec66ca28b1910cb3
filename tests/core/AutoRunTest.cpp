// Start with the desktop session under a temporary XDG_CONFIG_HOME.
#include "core/AutoRun.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

using namespace corvane;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class AutoRunTest : public ::testing::Test {
protected:
    // Saves XDG_CONFIG_HOME and HOME, including whether each was unset, so TearDown can restore
    // them exactly. The entry then goes under a fresh temporary folder.
    void SetUp() override
    {
        for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            Saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        Config = Temp.Path() / "config";
        setenv("XDG_CONFIG_HOME", Config.c_str(), 1);
    }
    void TearDown() override
    {
        for (const auto& [name, value] : Saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    fs::path Entry() const { return Config / "autostart" / "Corvane.desktop"; }

    test::TTempDir Temp;
    fs::path Config;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> Saved_;
};

} // namespace

TEST_F(AutoRunTest, SwitchingOnWritesTheEntryForTheRunningProgram)
{
    TAutoRunStatus status;
    EXPECT_FALSE(status.IsEnabled()); // neither the folder nor the entry exists yet
    status.SetEnabled(true);           // creates the missing folders
    EXPECT_TRUE(status.IsEnabled());
    EXPECT_EQ(TAutoRunStatus::EntryPath(), Entry());

    // The entry must name the running executable, read here from /proc/self/exe.
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    const std::string text = ReadFile(Entry());
    EXPECT_EQ(text, "[Desktop Entry]\nType=Application\nName=Corvane\nExec=" +
                        TAutoRunStatus::QuoteExecArgument(exe) + "\nTerminal=false\n");
    // A path with no special characters is only wrapped in quotes.
    EXPECT_NE(text.find("Exec=\"" + exe + "\"\n"), std::string::npos) << "a plain path is only quoted";

    status.SetEnabled(true); // idempotent
    EXPECT_EQ(ReadFile(Entry()), text);
    EXPECT_EQ(std::distance(fs::directory_iterator(Config / "autostart"), fs::directory_iterator()), 1)
        << "no temporary file is left behind";
}

TEST_F(AutoRunTest, ExistingEntryIsKeptAndSwitchingOffIsIdempotent)
{
    fs::create_directories(Config / "autostart");
    const std::string other = "[Desktop Entry]\nType=Application\nName=Corvane\nExec=\"/opt/other copy/corvane64\"\n";
    std::ofstream(Entry()) << other;

    TAutoRunStatus status;
    EXPECT_TRUE(status.IsEnabled());
    status.SetEnabled(true);
    // An entry left by another copy already counts as enabled and is not rewritten.
    EXPECT_EQ(ReadFile(Entry()), other);

    status.SetEnabled(false);
    EXPECT_FALSE(fs::exists(Entry()));
    EXPECT_FALSE(status.IsEnabled());
    EXPECT_NO_THROW(status.SetEnabled(false));
    EXPECT_TRUE(fs::exists(Config / "autostart")) << "only the entry goes";
}

TEST_F(AutoRunTest, EntryTurnedOffByTheDesktopIsOffUntilSwitchedOnAgain)
{
    // Text of an existing entry; whether the desktop runs it; the entry after
    // SetEnabled(true): the switches that turned it off are turned on, every
    // other line (the Exec of another copy too) stays as it was.
    struct Case {
        const char* Name;
        std::string Text;
        bool Enabled;
        std::string AfterOn;
    };
    const std::string head = "[Desktop Entry]\nType=Application\nExec=\"/opt/other/corvane64\"\n";
    const Case cases[] = {
        {"plain", head, true, head},
        {"hidden", head + "Hidden=true\n", false, head + "Hidden=false\n"},
        {"hidden as 1, blanks around =", head + "Hidden = 1\n", false, head + "Hidden=false\n"},
        {"not hidden", head + "Hidden=false\n", true, head + "Hidden=false\n"},
        {"gnome off", head + "X-GNOME-Autostart-enabled=false\n", false,
         head + "X-GNOME-Autostart-enabled=true\n"},
        {"gnome on", head + "X-GNOME-Autostart-enabled=true\n", true, head + "X-GNOME-Autostart-enabled=true\n"},
        {"both off, CR LF, no final break", "[Desktop Entry]\r\nHidden=true\r\nX-GNOME-Autostart-enabled=0", false,
         "[Desktop Entry]\r\nHidden=false\r\nX-GNOME-Autostart-enabled=true"},
        {"comment", head + "# Hidden=true\n", true, head + "# Hidden=true\n"},
        {"other group", head + "[Desktop Action x]\nHidden=true\n", true, head + "[Desktop Action x]\nHidden=true\n"},
        {"key differs in case", head + "hidden=true\n", true, head + "hidden=true\n"},
    };
    fs::create_directories(Config / "autostart");
    TAutoRunStatus status;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::ofstream(Entry(), std::ios::binary | std::ios::trunc) << c.Text;
        // Only the Hidden and X-GNOME-Autostart-enabled keys in the [Desktop Entry] group are
        // read, with exact key case. A value of "1" counts as true, and blanks around = are
        // allowed.
        EXPECT_EQ(status.IsEnabled(), c.Enabled);
        status.SetEnabled(true);
        // Only the switching lines are rewritten, as key=value with true or false. The line
        // endings and a missing final break are kept.
        EXPECT_EQ(ReadFile(Entry()), c.AfterOn);
        EXPECT_TRUE(status.IsEnabled());
    }
    // Turned off and switched off: the entry goes.
    std::ofstream(Entry(), std::ios::binary | std::ios::trunc) << head + "Hidden=true\n";
    status.SetEnabled(false);
    EXPECT_FALSE(fs::exists(Entry()));
}

TEST_F(AutoRunTest, FailuresRaiseTheSystemErrorAndReadingNeverFails)
{
    TAutoRunStatus status;
    // The configuration folder is a file: nothing can be created under it.
    std::ofstream(Config.string()) << "not a folder";
    // Reading never throws, even when the folder cannot exist; it reports off.
    EXPECT_FALSE(status.IsEnabled());
    EXPECT_THROW(status.SetEnabled(true), std::system_error);
    // Switching off when there is no entry does nothing and raises nothing.
    EXPECT_NO_THROW(status.SetEnabled(false));

    // An entry that cannot be deleted (a folder with content in its place).
    fs::remove(Config);
    // A folder with content in place of the entry counts as present, but it cannot be removed.
    fs::create_directories(Entry() / "content");
    EXPECT_TRUE(status.IsEnabled());
    EXPECT_THROW(status.SetEnabled(false), std::system_error);
    EXPECT_TRUE(status.IsEnabled());
}

TEST_F(AutoRunTest, FolderFollowsTheBaseDirectoryRules)
{
    struct Case {
        const char* name;
        std::optional<std::string> xdg;
        fs::path expected;
    };
    const fs::path home = Temp.Path() / "home";
    setenv("HOME", home.c_str(), 1);
    const Case cases[] = {
        {"set", (Temp.Path() / "xdg").string(), Temp.Path() / "xdg/autostart/Corvane.desktop"},
        {"unset", std::nullopt, home / ".config/autostart/Corvane.desktop"},
        {"empty", "", home / ".config/autostart/Corvane.desktop"},
        {"relative", "relative/config", home / ".config/autostart/Corvane.desktop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.xdg)
            setenv("XDG_CONFIG_HOME", c.xdg->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        // XDG_CONFIG_HOME is used only when set, non-empty and absolute; otherwise the entry goes
        // under HOME/.config.
        EXPECT_EQ(TAutoRunStatus::EntryPath(), c.expected);
    }
    // AutoRun() follows the current environment, which the last case left relative, so the entry
    // lands under HOME.
    AutoRun().SetEnabled(true);
    EXPECT_TRUE(fs::exists(home / ".config/autostart/Corvane.desktop"));
    EXPECT_TRUE(AutoRun().IsEnabled());
}

TEST(AutoRunQuoteTest, ExecArgumentFollowsTheDesktopEntryQuoting)
{
    // Double quote, backslash, dollar and backtick get a backslash, and every backslash is then
    // doubled for the string value. A % is doubled, a line break becomes \n, and other characters
    // are kept as they are.
    const std::pair<std::string, std::string> cases[] = {
        {"/usr/bin/corvane64", R"("/usr/bin/corvane64")"},
        {"/opt/my apps/corvane64", R"("/opt/my apps/corvane64")"},
        {"/opt/a\"b", R"("/opt/a\\"b")"},       // '"' escaped, then the backslash of the string value
        {"/opt/$HOME`x`", R"("/opt/\\$HOME\\`x\\`")"},
        {"/opt/back\\slash", R"("/opt/back\\\\slash")"}, // four backslashes stand for one
        {"/opt/100%/run", R"("/opt/100%%/run")"},
        {"/opt/line\nbreak", R"("/opt/line\nbreak")"},
        {"/opt/ünï", "\"/opt/ünï\""},
    };
    for (const auto& [path, quoted] : cases)
        EXPECT_EQ(TAutoRunStatus::QuoteExecArgument(path), quoted) << path;
}
