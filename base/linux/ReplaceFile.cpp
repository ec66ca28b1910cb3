/*
 * Replaces a file in one step: it writes the content into a hidden, randomly named file in the
 * same folder, flushes it, then renames it over the target. Readers see either the old file or the
 * new one, never half of it. Returns 0, or the errno of the failing step.
 */
#include "base/ReplaceFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

int ReplaceFile(const std::string& file, std::string_view content, mode_t mode, bool exactMode)
{
    const std::filesystem::path target(file);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::random_device random;
    std::string temporary;
    int fd = -1;
    // The name takes the form "/x/.a.desktop.1a2b3c4d.tmp". Only a name that is already taken is
    // retried, up to 16 times.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
        temporary = (folder / ("." + target.filename().string() + suffix)).string();
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return errno;
    int error = 0;
    for (std::size_t done = 0; error == 0 && done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 becomes EIO, which ends the loop instead of spinning.
        if (n <= 0)
            error = n < 0 ? errno : EIO;
        else
            done += static_cast<std::size_t>(n);
    }
    // The mode passed to open is reduced by the umask; exactMode sets it as given.
    if (error == 0 && exactMode && ::fchmod(fd, mode) != 0)
        error = errno;
    // The data reaches the disk before the target's name points to it.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.c_str(), file.c_str()) != 0)
        error = errno;
    // The target is untouched on failure, because the rename is the last step.
    if (error != 0)
        ::unlink(temporary.c_str());
    return error;
}

}
