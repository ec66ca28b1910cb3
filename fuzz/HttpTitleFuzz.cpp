// Start pages from the network: the title rule must stay inside the body and
// never give more than 32 bytes, nor blanks at either end.
#include "net/HttpTitle.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string title;
    const bool ok = corvane::ExtractHttpTitle(std::string_view(reinterpret_cast<const char*>(data), size), title);
    if (title.size() > 32 || (!ok && !title.empty()))
        std::abort();
    if (!title.empty() && (static_cast<unsigned char>(title.front()) <= 32 || static_cast<unsigned char>(title.back()) <= 32))
        std::abort();
    return 0;
}
