/*
 * Runs libcurl's global initialisation exactly once per process.
 */
#include "net/CurlGlobal.h"

#include <mutex>

namespace corvane {

CURLcode CurlGlobalInit()
{
    static std::once_flag once;
    static CURLcode result = CURLE_FAILED_INIT;
    // call_once makes concurrent first calls wait for a single initialisation, and the static
    // result is returned to each of them.
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result;
}

}
