#include "gui/InstallMutex.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

std::unique_ptr<TInstallMutex> InstallMutex;

namespace {

bool IsDirectory(const char* path)
{
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Opens (creating when missing) and share-locks one marker; 0 on any failure.
int OpenMarker(const std::string& path)
{
    // O_NOFOLLOW: a link planted in a shared folder must not redirect the create.
    // Read-only is enough for flock and works on a file another user created.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return 0;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        return 0;
    }
    // A descriptor 0 would read as "none"; never happens while stdin is open.
    return fd;
}

} // namespace

TInstallMutex::TInstallMutex(std::string name) : Name_(std::move(name))
{
    CreateMutexes();
}

TInstallMutex::~TInstallMutex()
{
    if (LocalHandle_ != 0)
        ::close(LocalHandle_);
    if (GlobalHandle_ != 0)
        ::close(GlobalHandle_);
}

std::string TInstallMutex::LocalPath(const std::string& name)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && IsDirectory(runtime))
        return std::string(runtime) + "/" + name + ".lock";
    return "/tmp/" + name + "-" + std::to_string(::getuid()) + ".lock";
}

std::string TInstallMutex::GlobalPath(const std::string& name)
{
    const char* folder = IsDirectory("/run/lock") ? "/run/lock" : "/tmp";
    return std::string(folder) + "/Global-" + name + ".lock";
}

void TInstallMutex::CreateMutexes()
{
    // Every account may open the system-wide marker (the mode bits are not
    // narrowed by this process's umask for that one file).
    const mode_t old = ::umask(0);
    LocalHandle_ = OpenMarker(LocalPath(Name_));
    GlobalHandle_ = OpenMarker(GlobalPath(Name_));
    ::umask(old);
}

}
