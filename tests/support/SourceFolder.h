#pragma once
#include <string>

namespace corvane::test {

// The source tree, built into the suites when they are configured: a suite finds
// its scripts and data when run directly as well as under ctest.
inline std::string SourceFolder()
{
    return CORVANE_TEST_SOURCE_DIR;
}

}
