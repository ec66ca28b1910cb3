// Start pages from the network: the title rule must stay inside the body and
// never give more than 32 bytes of it (each at most three once made UTF-8),
// nor blanks at either end, nor text that is not readable.
#include "fuzz/ReadableCheck.h"
#include "net/HttpTitle.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string title;
    const bool ok = corvane::ExtractHttpTitle(std::string_view(reinterpret_cast<const char*>(data), size), title);
    if (title.size() > 32 * 3 || (!ok && !title.empty()) || !IsReadable(title))
        std::abort();
    if (!title.empty() && (static_cast<unsigned char>(title.front()) <= 32 || static_cast<unsigned char>(title.back()) <= 32))
        std::abort();
    return 0;
}
