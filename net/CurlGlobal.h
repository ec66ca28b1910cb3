#pragma once
#include <curl/curl.h>

namespace corvane {

// libcurl's process-wide set-up, done once on first use by whichever client
// needs it first; every later call returns the same result.
CURLcode CurlGlobalInit();

}
