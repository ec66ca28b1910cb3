/*
 * Runs the real program for end-to-end tests. The constructor prepares a temporary folder with
 * private XDG folders and, for a desktop user, a copy of the binary given file capabilities. Start
 * forks the program inside a network namespace through setpriv and env -i, and Running, Stop, Log
 * and EffectiveCapabilities watch or end that child. Error_ keeps the first setup failure, and
 * Usable() blocks Start while it is set. WaitFor and DbRows let a test poll the database the
 * program writes without creating or changing its schema.
 */
#include "tests/support/LabProgram.h"

#include "base/SQLiteDB.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

constexpr uid_t NobodyUid = 65534;
constexpr gid_t NogroupGid = 65534;

// In a forked child: runs args[0] from the PATH, or ends the child.
[[noreturn]] void Exec(std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // argv points into the strings of args, so they must stay alive until execvp. If execvp fails,
    // the child exits with 127 instead of running on as a second copy of the test.
    execvp(argv[0], argv.data());
    // _exit skips the atexit handlers and stream flushes that belong to the parent's copy of the
    // process.
    _exit(127);
}

int RunQuiet(std::vector<std::string> args)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // All three standard streams go to /dev/null so the tool's output does not mix with the
        // test's output.
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        Exec(args);
    }
    int status = 0;
    // A failed fork or wait, or a child ended by a signal, gives -1. Otherwise the exit code is
    // returned, so 127 means the tool could not be started.
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ChownTree(const std::filesystem::path& root, uid_t uid, gid_t gid)
{
    // lchown changes links themselves, not their targets. The walk goes on after a failure, and ok
    // stays false once any entry has failed.
    bool ok = lchown(root.c_str(), uid, gid) == 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        ok = lchown(it->path().c_str(), uid, gid) == 0 && ok;
    return ok;
}

// Looks at what the program wrote without a schema step of its own.
class TPeekDb : public TSQLiteDB {
public:
    TPeekDb(TCreateKey key, const std::string& fileName) : TSQLiteDB(key, fileName) {}

protected:
    // Only the busy timeout is set, so opening the file never adds tables to it.
    void InitSchema() override { SetBusyTimeout(2000); }
};

} // namespace

TLabProgram::TLabProgram(const std::string& programPath, TUser user) : User_(user)
{
    // mkdtemp replaces the X's in place, so the buffer must be a writable array.
    char dir[] = "/tmp/corvane-program-XXXXXX";
    if (!mkdtemp(dir)) {
        Error_ = "mkdtemp failed";
        return;
    }
    Dir_ = dir;
    // The user must reach its folders and the binary through this one.
    std::filesystem::permissions(Dir_, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                           std::filesystem::perms::others_exec);
    UserRoot_ = Dir_ + "/user";
    for (const char* sub : {"home", "run", "config", "data", "state", "cache"})
        std::filesystem::create_directories(UserRoot_ + "/" + sub);
    std::filesystem::permissions(UserRoot_ + "/run", std::filesystem::perms::owner_all);
    // The folders are made before the root check, so DatabaseFile's folder exists even when Error_
    // is set.
    std::filesystem::create_directories(std::filesystem::path(DatabaseFile()).parent_path());
    if (geteuid() != 0) {
        Error_ = "needs root (network namespaces)";
        return;
    }
    // AsRoot runs the given binary itself, with no copy and no setcap.
    if (User_ == TUser::AsRoot) {
        Binary_ = programPath;
        return;
    }
    Binary_ = Dir_ + "/bin/" + std::filesystem::path(programPath).filename().string();
    std::error_code ec;
    std::filesystem::create_directories(Dir_ + "/bin", ec);
    // The capabilities go on this copy, leaving the file at programPath unchanged.
    std::filesystem::copy_file(programPath, Binary_, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        Error_ = "copying the program failed: " + ec.message();
        return;
    }
    chmod(Binary_.c_str(), 0755);
    chmod((Dir_ + "/bin").c_str(), 0755);
    // Exactly what the run command grants.
    if (RunQuiet({"setcap", "cap_net_raw,cap_net_bind_service+ep", Binary_}) != 0)
        Error_ = "setcap failed (libcap2-bin missing, or the file system has no capabilities)";
}

TLabProgram::~TLabProgram()
{
    Stop();
    if (!Dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(Dir_, ec);
    }
}

std::string TLabProgram::DatabaseFile() const
{
    return UserRoot_ + "/data/Quillon/Corvane/Corvane.DB";
}

void TLabProgram::Start(const std::string& ns, const std::vector<std::string>& extraArgs)
{
    if (!Usable() || Pid_ > 0)
        return;
    const bool desktop = User_ == TUser::Desktop;
    // Ownership is handed over at each Start, so files the test made as root beforehand, such as a
    // prefilled database, become the program's own.
    if (desktop && !ChownTree(UserRoot_, NobodyUid, NogroupGid)) {
        Error_ = "handing the folders to the user failed";
        return;
    }
    const std::string log = Dir_ + "/program.log";
    Pid_ = fork();
    if (Pid_ == 0) {
        // The log is truncated at each start. The dup2 copies below do not carry O_CLOEXEC, so
        // standard output and error stay open in the program while the original descriptor closes
        // at exec.
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        // A group of its own lets Stop kill the whole chain (ip, setpriv, env and the program)
        // with one negative pid.
        setpgid(0, 0);
        std::vector<std::string> args;
        // Each tool execs the next: ip netns exec, then setpriv for a desktop user, then env,
        // which clears the environment before starting the binary with extraArgs.
        if (!ns.empty())
            args = {"ip", "netns", "exec", ns};
        if (desktop) {
            // A plain user: no capability of root survives, only the binary's own.
            const std::string id = std::to_string(NobodyUid);
            args.insert(args.end(), {"setpriv", "--reuid=" + id, "--regid=" + std::to_string(NogroupGid),
                                     "--clear-groups", "--inh-caps=-all"});
        }
        args.insert(args.end(),
                    {"env", "-i", "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=" + UserRoot_ + "/home",
                     "XDG_RUNTIME_DIR=" + UserRoot_ + "/run", "XDG_CONFIG_HOME=" + UserRoot_ + "/config",
                     "XDG_DATA_HOME=" + UserRoot_ + "/data", "XDG_STATE_HOME=" + UserRoot_ + "/state",
                     "XDG_CACHE_HOME=" + UserRoot_ + "/cache", "QT_QPA_PLATFORM=offscreen", "LANG=C.UTF-8",
                     Binary_});
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        Exec(args);
    }
}

bool TLabProgram::Running()
{
    if (Pid_ <= 0)
        return false;
    int status = 0;
    // WNOHANG reaps without blocking. Pid_ is reset once reaped, so the status is read only once.
    if (waitpid(Pid_, &status, WNOHANG) == Pid_) {
        Pid_ = -1;
        ExitStatus_ = status;
        return false;
    }
    return true;
}

int TLabProgram::Stop()
{
    if (Pid_ > 0) {
        ::kill(Pid_, SIGTERM);
        // SIGTERM goes to the first process only. After 15 s without an exit, the whole group gets
        // SIGKILL and is reaped. A program never started returns the initial -1.
        if (!WaitFor([this] { return !Running(); }, 15s)) {
            ::kill(-Pid_, SIGKILL);
            waitpid(Pid_, &ExitStatus_, 0);
            Pid_ = -1;
        }
    }
    return ExitStatus_;
}

std::string TLabProgram::Log() const
{
    std::ifstream in(Dir_ + "/program.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string TLabProgram::EffectiveCapabilities() const
{
    if (Pid_ <= 0)
        return "";
    std::ifstream in("/proc/" + std::to_string(Pid_) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("CapEff:", 0) == 0)
            return line.substr(line.find_first_not_of(" \t", 7));
    return "";
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    // done is checked before the first sleep, so a condition that is already true returns at once.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

std::vector<std::string> DbRows(const std::string& file, const std::string& sql)
{
    std::vector<std::string> rows;
    // Never create the file: the program, not root, must own it.
    if (!std::filesystem::exists(file))
        return rows;
    try {
        // Opening with TPeekDb leaves the schema untouched.
        auto db = TSQLiteDB::Create<TPeekDb>(file);
        TSQLiteDB::TStatementScope statement(*db, sql);
        while (db->Step()) {
            std::string row;
            // Each row's cells are joined in column order with no trailing separator, for example
            // "a|b|c".
            for (int i = 0; i < static_cast<int>(db->ColumnNames().size()); ++i)
                row += (i ? "|" : "") + db->ColumnText(i);
            rows.push_back(row);
        }
    } catch (const ESQLiteException&) {
        // Any SQLite error, such as a busy or half-written file, gives an empty list just like a
        // missing file, so a WaitFor on !empty() keeps polling.
        rows.clear();
    }
    return rows;
}

}
