/*
 * Creates private folders, opens and reads regular files, and narrows a file's permissions to its
 * owner, on Linux. OpenRegularFile checks the type of what it actually opened, and it returns an
 * empty descriptor when the path does not exist; MakeFilePrivate builds on both. A path that names
 * a folder, link, FIFO, socket or device raises ENotRegularFile, which names the kind; other
 * failures raise std::runtime_error.
 */
#include "base/PrivateFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

// A link is only named here through the ELOOP path, which passes S_IFLNK, because the open never
// follows links.
const char* KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "folder";
    if (S_ISLNK(mode))
        return "symbolic link";
    if (S_ISFIFO(mode))
        return "FIFO";
    if (S_ISSOCK(mode))
        return "socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "device";
    return "special file";
}

[[noreturn]] void RefuseKind(mode_t mode)
{
    throw ENotRegularFile(std::string("the path is a ") + KindOf(mode) + ", not a regular file");
}

}

// Creates each component in turn with mode 0700, so "a/b" makes "a" and then "a/b". A folder that
// already exists is accepted and its mode is left as it is.
void CreatePrivateFolders(const std::string& folder)
{
    std::filesystem::path path;
    for (const std::filesystem::path& part : std::filesystem::path(folder)) {
        path /= part;
        // A trailing separator yields an empty last component, which is skipped.
        if (part.empty() || ::mkdir(path.c_str(), 0700) == 0)
            continue;
        const int error = errno;
        std::error_code ec;
        // is_directory follows links, so a link to a folder counts as an existing folder; any
        // other existing object is reported as ENOTDIR.
        if (error == EEXIST && std::filesystem::is_directory(path, ec))
            continue;
        throw std::filesystem::filesystem_error("cannot create the folder", path,
                                                std::error_code(error == EEXIST ? ENOTDIR : error, std::generic_category()));
    }
}

TFileDescriptor OpenRegularFile(const std::string& file)
{
    // Non-blocking, so that a FIFO is not waited on; the descriptor tells what
    // was opened, so that nothing can be swapped in after a look at the path.
    TFileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        const int error = errno;
        if (error == ENOENT)
            return fd;
        struct stat st {};
        // With O_NOFOLLOW, ELOOP means the last component is a link. For other errors, lstat
        // decides whether the path is a kind to refuse by name rather than by errno.
        if (error == ELOOP || (::lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)))
            RefuseKind(error == ELOOP ? S_IFLNK : st.st_mode);
        throw std::runtime_error(std::string("cannot open the file: ") + std::strerror(error));
    }
    struct stat st {};
    // The type is checked on the descriptor, so it describes the object that was opened.
    if (::fstat(fd.Get(), &st) != 0)
        throw std::runtime_error(std::string("cannot open the file: ") + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        RefuseKind(st.st_mode);
    return fd;
}

// Retries EINTR and stops only when size bytes have been read or at end of file, so a shorter
// count always means the file ended.
std::size_t ReadFile(const TFileDescriptor& file, char* buffer, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(file.Get(), buffer + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::runtime_error(std::string("cannot read the file: ") + std::strerror(errno));
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// An absent file is created empty with mode 0600. An existing file owned by the effective user
// loses its group and other bits, so 0644 becomes 0600 and 0755 becomes 0700. Open failures other
// than a refused kind return silently.
void MakeFilePrivate(const std::string& file)
{
    // O_EXCL fails on any link, so nothing is made where a link points.
    const int created = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (created >= 0) {
        ::close(created);
        return;
    }
    if (errno != EEXIST)
        return;
    TFileDescriptor fd;
    try {
        fd = OpenRegularFile(file);
    } catch (const ENotRegularFile&) {
        throw;
    } catch (const std::runtime_error&) {
        return;
    }
    struct stat st {};
    // An empty descriptor means the file vanished after the exclusive create failed.
    if (!fd || ::fstat(fd.Get(), &st) != 0 || st.st_uid != ::geteuid())
        return;
    if ((st.st_mode & 077) != 0)
        ::fchmod(fd.Get(), st.st_mode & 0700);
}

}
