#include "base/PrivateFile.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

void CreatePrivateFolders(const std::string& folder)
{
    std::filesystem::path path;
    for (const std::filesystem::path& part : std::filesystem::path(folder)) {
        path /= part;
        if (part.empty() || ::mkdir(path.c_str(), 0700) == 0)
            continue;
        const int error = errno;
        std::error_code ec;
        if (error == EEXIST && std::filesystem::is_directory(path, ec))
            continue;
        throw std::filesystem::filesystem_error("cannot create the folder", path,
                                                std::error_code(error == EEXIST ? ENOTDIR : error, std::generic_category()));
    }
}

void MakeFilePrivate(const std::string& file)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    struct stat st {};
    if (errno != EEXIST || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return;
    if ((st.st_mode & 077) != 0)
        ::chmod(file.c_str(), st.st_mode & 0700);
}

}
