#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace corvane::test {

// The real program in a lab namespace, started the way the run command starts it
// for a desktop user: a copy of the binary carrying the file capabilities
// CAP_NET_RAW and CAP_NET_BIND_SERVICE, run by an unprivileged user (nobody) that
// holds no other capability, offscreen, with private XDG folders. AsRoot starts
// the binary itself as root instead (only for comparisons).
//
//   TLabProgram program(CORVANE_PROGRAM_PATH);
//   { auto db = TDatabase::Open(program.DatabaseFile()); db->WriteValue(...); }
//   program.Start(lab.ScannerNamespace());        // hands the folders to the user
//   WaitFor([&] { return !DbRows(program.DatabaseFile(), "...").empty(); }, 60s);
class TLabProgram {
public:
    enum class TUser { Desktop, AsRoot };
    explicit TLabProgram(const std::string& programPath, TUser user = TUser::Desktop);
    ~TLabProgram();
    TLabProgram(const TLabProgram&) = delete;
    TLabProgram& operator=(const TLabProgram&) = delete;

    // False when the copy or its capabilities could not be set up; Error() says why.
    bool Usable() const { return Error_.empty(); }
    const std::string& Error() const { return Error_; }

    // The database the program opens (its folders exist; the file is made on first open).
    std::string DatabaseFile() const;
    // The private home with its XDG folders (home, run, config, data, state, cache).
    const std::string& UserRoot() const { return UserRoot_; }

    // Starts the program in the namespace (the caller's when empty) with `args`;
    // everything under UserRoot() is handed to the user first.
    void Start(const std::string& ns, const std::vector<std::string>& args = {"-scan"});
    bool Running();
    pid_t Pid() const { return Pid_; }
    // Asks it to end as the desktop session would (SIGTERM), then insists; returns the wait status.
    int Stop();
    // Its standard output and error so far.
    std::string Log() const;
    // The effective capability mask of the running program (from /proc), or "" when not running.
    std::string EffectiveCapabilities() const;

private:
    TUser User_;
    std::string Dir_;
    std::string Binary_;
    std::string UserRoot_;
    std::string Error_;
    pid_t Pid_ = -1;
    int ExitStatus_ = -1;
};

// Polls `done` every 100 ms until it is true or `timeout` has passed.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Every row of `sql` on the database file, cells joined by "|"; empty when the
// file is busy or not there yet. Opens the file without a schema step of its own.
std::vector<std::string> DbRows(const std::string& file, const std::string& sql);

}
