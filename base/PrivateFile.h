#pragma once
#include <string>

namespace corvane {

// The user's own data (every device, its comments, the mail account) is for
// the user alone: folders the program makes are 0700, files it makes 0600,
// whatever the umask. Files the user exports are not made here and keep the umask.

// Creates Folder and every missing parent as 0700; folders that exist are left
// as they are. Throws std::filesystem::filesystem_error when one cannot be made.
void CreatePrivateFolders(const std::string& folder);

// Makes File private before a library opens it: a missing file is created
// empty as 0600; an existing file of the user's loses its group and other
// permission bits (a read-only file stays read-only). A file of someone else
// is left alone. Never throws: whoever opens the file next reports what fails.
void MakeFilePrivate(const std::string& file);

}
