#pragma once
#include "base/Thread.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace corvane {

// Raised inside the check only to reach result codes 2 and 3.
class ECannotReadLocal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class ECannotReadRemote : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One version check in the background: fetches the version text from URL
// and compares it with the program's own. ReturnValue tells the outcome:
// 0 equal, 1 different, 2 the local version could not be read, 3 the remote
// one could not be fetched (no connection, a status other than 200, a
// redirect, an empty body), 4 any other failure.
class TOnlineThread : public TThread {
public:
    static constexpr std::size_t StackSize = 4 * 1024 * 1024;

    TOnlineThread(std::string url, bool silent);
    ~TOnlineThread() override;

    const bool Silent;
    const std::string URL;
    std::string LocalVersion;
    std::string RemoteVersion;
    int ReturnValue = 4;

    // The address fetched: URL?ver=<version>&random=<milliseconds since boot>.
    static std::string BuildRequestURL(const std::string& url, const std::string& localVersion, std::uint64_t ticks);
    // Milliseconds since the system started, suspended time included.
    static std::uint64_t TickCount64();
    // The whole body of a GET of url; only status 200, no redirects. Throws
    // std::runtime_error with the client's text on any failure.
    static std::string HttpGet(const std::string& url);

protected:
    void Execute() override;
    // The program's own version, from the build.
    virtual std::string ReadLocalVersion();
};

}
