#pragma once
#include <memory>
#include <string>

namespace corvane {

// Two markers that show other software (an installer, an updater) that the
// program runs: a per-user one and a system-wide one named after the product.
// On Linux each is a lock file holding a shared flock for the life of the
// process; a tool that wants the program gone tries an exclusive lock.
// Failures are ignored: a marker that cannot be made is simply absent.
class TInstallMutex {
public:
    explicit TInstallMutex(std::string name);
    ~TInstallMutex();
    TInstallMutex(const TInstallMutex&) = delete;
    TInstallMutex& operator=(const TInstallMutex&) = delete;

    const std::string& Name() const { return Name_; }
    // Open descriptors (0 when none, as in the handle convention of callers).
    int LocalHandle() const { return LocalHandle_; }
    int GlobalHandle() const { return GlobalHandle_; }

    // Where the two lock files live for `name`: the per-user runtime folder
    // (XDG_RUNTIME_DIR, else the temporary folder with the user id in the name)
    // and the system lock folder (/run/lock, else /tmp).
    static std::string LocalPath(const std::string& name);
    static std::string GlobalPath(const std::string& name);

private:
    void CreateMutexes();

    std::string Name_;
    int LocalHandle_ = 0;
    int GlobalHandle_ = 0;
};

// The process-wide instance, made before the main window and released last.
extern std::unique_ptr<TInstallMutex> InstallMutex;

}
