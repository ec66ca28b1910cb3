#pragma once
#include "base/DateTime.h"

#include <cstdint>
#include <memory>
#include <string>

namespace corvane {

struct TSize {
    int32_t Width = 0;
    int32_t Height = 0;
};

// What the program asks of the operating system outside networking. Callers
// reach the one instance through OSServices() and never name the platform class.
// Every operation reports failure by its result (false, empty text, the input
// unchanged, 1 for the first day of the week); only IsDirWritable throws.
class TOSUtil {
public:
    virtual ~TOSUtil() = default;

    virtual bool IsAdmin() = 0;
    virtual bool IsDarkTheme() = 0;
    virtual std::string GetUserName() = 0;
    // The host name up to its first dot, at most 15 characters.
    virtual std::string GetComputerName() = 0;
    // Per-user application data; created when missing; no trailing "/".
    virtual std::string GetAppDataDir() = 0;
    // Application data shared by all users; no trailing "/".
    virtual std::string GetCommonAppDataDir() = 0;
    virtual TSize GetSmallIconSize() = 0;
    // 1 = Monday … 7 = Sunday, from the user's time locale.
    virtual int32_t GetFirstDayOfWeek() = 0;
    // The outputs are written only when the result is true.
    virtual bool GetDiskSpace(const std::string& path, int64_t& freeBytes, int64_t& totalBytes) = 0;
    // Creates and deletes a temporary file; throws std::system_error when the
    // file it created cannot be deleted again.
    virtual bool IsDirWritable(const std::string& folder) = 0;
    // Replaces $NAME and ${NAME} of defined variables; everything else stays.
    virtual std::string ExpandEnvVars(const std::string& text) = 0;
    // Local creation and modification times and the size; the outputs are
    // written only when the result is true.
    virtual bool GetFileTimes(const std::string& path, TDateTime& created, TDateTime& modified, int64_t& size) = 0;
    // Per-user, machine-local data (not roaming); the device database looks
    // for an existing file here before the roaming folder. Created when missing.
    virtual std::string GetLocalAppDataDir() = 0;

    // GetAppDataDir(), then "/" + sub1 and "/" + sub2 for the names that are not
    // empty. Creates no sub-folder.
    std::string AppDataPath(const std::string& sub1, const std::string& sub2);
};

// The process-wide instance, created on first use.
TOSUtil& OSServices();

// A fresh instance of this platform's implementation (OSServices() holds one).
std::unique_ptr<TOSUtil> CreatePlatformOSUtil();

}
