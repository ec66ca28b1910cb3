/*
 * Hashes with the xxHash library. DeviceTagHash takes a MAC's six bytes with seed 0, through XXH32
 * in 32-bit builds.
 */
#include "core/Hash.h"

#include "corvane/Version.h"

#include <xxhash.h>

namespace corvane {

std::uint64_t XXHash64(const void* data, std::uint32_t length, std::uint64_t seed)
{
    return XXH64(data, length, seed);
}

std::uint64_t DeviceTagHash(const THWAddr& mac)
{
#if CORVANE_32BIT
    return XXH32(mac.Bytes.data(), mac.Bytes.size(), 0);
#else
    return XXHash64(mac.Bytes.data(), static_cast<std::uint32_t>(mac.Bytes.size()), 0);
#endif
}

}
