/*
 * Runs one version check on its own thread. Execute reads the built-in version and fetches the
 * remote text with a single libcurl GET. The request address carries the local version and a tick
 * count. The two texts are compared ignoring ASCII case. ECannotReadLocal and ECannotReadRemote
 * are thrown and caught inside Execute only to pick ReturnValue 2 or 3; any other exception gives
 * 4.
 */
#include "core/OnlineThread.h"

#include "core/CurlEasy.h"
#include "corvane/Version.h"

#include <ctime>

namespace corvane {
namespace {

std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* user)
{
    // Appends every chunk and reports all of it consumed; returning less would make libcurl abort
    // the transfer.
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

std::string PercentEncode(const std::string& text)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Letters, digits and -._~ pass unchanged; every other byte becomes %XX, so "1.2 beta"
        // gives "1.2%20beta".
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += Hex[u >> 4];
            out += Hex[u & 15];
        }
    }
    return out;
}

// Folding touches only A to Z, so "1.2A" equals "1.2a", while all other bytes must match exactly.
bool SameTextAscii(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

TOnlineThread::TOnlineThread(std::string url, bool silent) : TThread(StackSize), Silent(silent), URL(std::move(url)) {}

TOnlineThread::~TOnlineThread()
{
    TerminateAndWait();
}

std::string TOnlineThread::ReadLocalVersion()
{
    return CORVANE_VERSION;
}

std::uint64_t TOnlineThread::TickCount64()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    // Example: 5 s and 250000000 ns give 5250.
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

std::string TOnlineThread::BuildRequestURL(const std::string& url, const std::string& localVersion, std::uint64_t ticks)
{
    return url + "?ver=" + PercentEncode(localVersion) + "&random=" + std::to_string(ticks);
}

std::string TOnlineThread::HttpGet(const std::string& url)
{
    std::string body;
    TCurlEasy curl;
    curl.Set(CURLOPT_URL, url.c_str());
    curl.Set(CURLOPT_PROTOCOLS_STR, "http,https");
    // With redirects off, a 3xx reply comes back as its own status and fails the 200 test below.
    curl.Set(CURLOPT_FOLLOWLOCATION, 0L);
    curl.Set(CURLOPT_CONNECTTIMEOUT, 30L);
    curl.Set(CURLOPT_TIMEOUT, 60L);
    curl.Set(CURLOPT_WRITEFUNCTION, &AppendBody);
    curl.Set(CURLOPT_WRITEDATA, &body);
    const CURLcode rc = curl.Perform();
    if (rc != CURLE_OK)
        throw std::runtime_error(curl.ErrorText(rc));
    long status = 0;
    curl_easy_getinfo(curl.Handle(), CURLINFO_RESPONSE_CODE, &status);
    if (status != 200)
        throw std::runtime_error("HTTP status " + std::to_string(status));
    return body;
}

void TOnlineThread::Execute()
{
    try {
        try {
            // Each stage's failure is turned into the exception type that selects its result code.
            // The empty checks come after the fetch, so an empty local version with a failed fetch
            // gives 3, not 2.
            LocalVersion = ReadLocalVersion();
        } catch (const std::exception& e) {
            throw ECannotReadLocal(e.what());
        }
        try {
            RemoteVersion = HttpGet(BuildRequestURL(URL, LocalVersion, TickCount64()));
        } catch (const std::exception& e) {
            throw ECannotReadRemote(e.what());
        }
        if (LocalVersion.empty())
            throw ECannotReadLocal("");
        if (RemoteVersion.empty())
            throw ECannotReadRemote("");
        // Results 0 and 1 are reached only when both texts are non-empty.
        ReturnValue = SameTextAscii(LocalVersion, RemoteVersion) ? 0 : 1;
    } catch (const ECannotReadLocal&) {
        ReturnValue = 2;
    } catch (const ECannotReadRemote&) {
        ReturnValue = 3;
    } catch (...) {
        ReturnValue = 4;
    }
}

}
