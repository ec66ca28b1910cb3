/*
 * Joins optional sub-folder names onto the per-user data folder and keeps the one platform
 * instance, created on first use.
 */
#include "base/OSUtil.h"

namespace corvane {

std::string TOSUtil::AppDataPath(const std::string& sub1, const std::string& sub2)
{
    std::string path = GetAppDataDir();
    if (!sub1.empty())
        path += "/" + sub1;
    if (!sub2.empty())
        path += "/" + sub2;
    return path;
}

TOSUtil& OSServices()
{
    static const std::unique_ptr<TOSUtil> instance = CreatePlatformOSUtil();
    return *instance;
}

}
