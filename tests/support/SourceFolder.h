#pragma once
#include <string>

namespace corvane::test {

// The source tree, built into the suites when they are configured: a suite finds
// its scripts and data when run directly as well as under ctest.
inline std::string SourceFolder()
{
    return CORVANE_TEST_SOURCE_DIR;
}

// The lab peers' scripts (web servers, responders), with a trailing slash.
inline std::string PeerScripts()
{
    return SourceFolder() + "/tests/net/peers/";
}

}
