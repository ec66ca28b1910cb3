#include "net/IPAddr.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>

using namespace corvane;

// Any text either parses or gives ::, never throws; the written form of the
// result reads back to the same address, here and in the C library.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const TIn6_addr value = StrToIPv6(text);
    const std::string written = IPv6ToStr(value);
    if (!(StrToIPv6(written) == value))
        std::abort();
    in6_addr libc{};
    if (inet_pton(AF_INET6, written.c_str(), &libc) != 1 || std::memcmp(&libc, value.Bytes, 16) != 0)
        std::abort();
    if (text.find(':') != std::string_view::npos) {
        const TIPAddr a = StrToIPAddr(text);
        const TIPAddr made = MakeIPv6Addr(value);
        if (a.AddrType != atIPv6 || std::memcmp(&a, &made, sizeof a) != 0)
            std::abort();
    }
    return 0;
}
