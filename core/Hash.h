#pragma once
#include "net/HWAddr.h"

#include <cstdint>

namespace corvane {

// The published XXH64 of Length bytes at Data with Seed.
std::uint64_t XXHash64(const void* data, std::uint32_t length, std::uint64_t seed);

// The in-memory tag of a device in an alert e-mail: the hash of the six MAC
// bytes in stored order with seed 0; XXH64 in corvane64, XXH32 in corvane32. It
// is never stored or sent, so the two deliverables need not agree.
std::uint64_t DeviceTagHash(const THWAddr& mac);

}
