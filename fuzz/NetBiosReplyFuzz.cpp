// Node-status replies from the network: the parser must stay inside the
// buffer and, when it gives a name, give at most 15 readable characters of it.
#include "fuzz/ReadableCheck.h"
#include "net/NetBiosStatus.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string name;
    const bool ok = corvane::NetBiosStatus::ParseReplyName({data, size}, name);
    if ((!ok && !name.empty()) || !IsReadable(name))
        std::abort();
    if (name.size() > 15 * 3) // each byte becomes at most three UTF-8 bytes
        std::abort();
    return 0;
}
