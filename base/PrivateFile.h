#pragma once
#include "base/FileDescriptor.h"

#include <cstddef>
#include <stdexcept>
#include <string>

namespace corvane {

// The user's own data (every device, its comments, the mail account) is for
// the user alone: folders the program makes are 0700, files it makes 0600,
// whatever the umask. Files the user exports are not made here and keep the umask.
//
// A file the program keeps or reads is used only when it is a regular file
// reached without a symbolic link in its last part: anything else at its path
// (a link, dangling or not, a FIFO, a socket, a device, a folder) is refused at
// once, never waited on, and nothing it leads to is created or changed.

// Creates Folder and every missing parent as 0700; folders that exist are left
// as they are. Throws std::filesystem::filesystem_error when one cannot be made.
void CreatePrivateFolders(const std::string& folder);

// Something other than a regular file where one is expected.
class ENotRegularFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Opens File for reading when it is a regular file: an empty descriptor when
// nothing is at its path; ENotRegularFile saying what is there instead ("the
// path is a FIFO, not a regular file"); std::runtime_error saying why a
// regular file cannot be opened.
TFileDescriptor OpenRegularFile(const std::string& file);

// Reads into Buffer until it is full or the file ends; the bytes read.
// Throws std::runtime_error when reading fails.
std::size_t ReadFile(const TFileDescriptor& file, char* buffer, std::size_t size);

// Makes File private before a library opens it: a missing file is created
// empty as 0600; an existing file of the user's loses its group and other
// permission bits (a read-only file stays read-only); a file of someone else
// is left alone. Throws ENotRegularFile, changing nothing, when the path holds
// anything but a regular file; other failures are left to whoever opens the
// file next.
void MakeFilePrivate(const std::string& file);

}
