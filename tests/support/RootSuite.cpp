// Linked into every suite registered with ROOT (tests/CMakeLists.txt). Such a
// suite builds network namespaces, which needs root. Without root it ends before
// any case runs with exit code 77, which ctest counts as a skipped suite
// (SKIP_RETURN_CODE); any other way out keeps its own code, so a failing case
// never passes as a skip. Listing the cases (--gtest_list_tests, -functions)
// still works without root.
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int WholeSuiteSkipped = 77;

bool OnlyLists(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0 || std::strcmp(argv[i], "-functions") == 0)
            return true;
    return false;
}

// glibc hands the program's arguments to the functions of .init_array; this
// runs before main, so no test framework has started yet.
__attribute__((constructor)) void SkipWithoutRoot(int argc, char** argv, char**)
{
    if (::geteuid() == 0 || OnlyLists(argc, argv))
        return;
    std::fputs("needs root (network namespaces); run the tests as root to include this suite\n",
               stdout);
    std::fflush(stdout);
    ::_exit(WholeSuiteSkipped);
}

}
