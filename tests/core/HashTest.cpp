/*
 * Checks the program's 64-bit hash against a separate transcription of XXH64. The test runs over
 * many lengths and seeds chosen to reach every branch of the algorithm. It then confirms that
 * exactly the given number of bytes is read. Last, it checks that the device tag hashes only the
 * six MAC bytes, using XXH32 on 32-bit builds and XXH64 otherwise.
 */
#include "core/Hash.h"

#include "corvane/Version.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include <xxhash.h>

using namespace corvane;

namespace {

// A plain transcription of the published XXH64, kept apart from the library
// that the program calls, to check that the right function gets the right bytes.
namespace ref {
constexpr std::uint64_t P1 = 0x9E3779B185EBCA87ULL, P2 = 0xC2B2AE3D27D4EB4FULL, P3 = 0x165667B19E3779F9ULL,
                        P4 = 0x85EBCA77C2B2AE63ULL, P5 = 0x27D4EB2F165667C5ULL;

// Valid only for r from 1 to 63; every call below passes a constant in that range.
std::uint64_t Rotl(std::uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }
// Reads eight bytes little-endian: the loop starts at p[7], so p[0] ends up in the lowest byte.
std::uint64_t Read64(const std::uint8_t* p)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}
// Casts the top byte so the shift by 24 happens in 32 unsigned bits.
std::uint32_t Read32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24; }
std::uint64_t Round(std::uint64_t acc, std::uint64_t input) { return Rotl(acc + input * P2, 31) * P1; }
std::uint64_t Merge(std::uint64_t acc, std::uint64_t v) { return (acc ^ Round(0, v)) * P1 + P4; }

std::uint64_t XXH64(const std::uint8_t* p, std::size_t len, std::uint64_t seed)
{
    const std::uint8_t* const end = p + len;
    std::uint64_t h;
    // Inputs of 32 bytes or more go through four lanes, one per 8-byte word of each stripe.
    // Shorter inputs start from seed + P5.
    if (len >= 32) {
        std::uint64_t v1 = seed + P1 + P2, v2 = seed + P2, v3 = seed, v4 = seed - P1;
        // Arithmetic is unsigned, so additions and products wrap modulo 2^64, as the algorithm
        // requires.
        for (; end - p >= 32; p += 32) {
            v1 = Round(v1, Read64(p));
            v2 = Round(v2, Read64(p + 8));
            v3 = Round(v3, Read64(p + 16));
            v4 = Round(v4, Read64(p + 24));
        }
        // The four lanes are rotated by different amounts, summed, then each lane is mixed in
        // again.
        h = Rotl(v1, 1) + Rotl(v2, 7) + Rotl(v3, 12) + Rotl(v4, 18);
        h = Merge(Merge(Merge(Merge(h, v1), v2), v3), v4);
    } else {
        h = seed + P5;
    }
    // The tail is consumed in three steps: 8-byte words, then at most one 4-byte word, then single
    // bytes. For example, length 15 gives one 8-byte step, one 4-byte step and three byte steps.
    h += len;
    for (; end - p >= 8; p += 8)
        h = Rotl(h ^ Round(0, Read64(p)), 27) * P1 + P4;
    if (end - p >= 4) {
        h = Rotl(h ^ (static_cast<std::uint64_t>(Read32(p)) * P1), 23) * P2 + P3;
        p += 4;
    }
    for (; p < end; ++p)
        h = Rotl(h ^ (*p * P5), 11) * P1;
    // The final avalanche spreads every input bit over the whole result.
    h ^= h >> 33;
    h *= P2;
    h ^= h >> 29;
    h *= P3;
    h ^= h >> 32;
    return h;
}
} // namespace ref

} // namespace

TEST(XXHash64, MatchesThePublishedAlgorithm)
{
    // Published values for the empty input.
    EXPECT_EQ(XXHash64("", 0, 0), 0xEF46DB3751D8E999ULL);
    EXPECT_EQ(XXH32("", 0, 0), 0x02CC5D05u);

    std::vector<std::uint8_t> data(200);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 131 + 7);
    // Around the 32-byte stripe and every remainder after the 8-byte steps (4 to 7 included).
    const std::size_t lengths[] = {0, 1, 3, 4, 5, 7, 8, 12, 13, 15, 31, 32, 33, 36, 39, 63, 64, 65, 100, 199, 200};
    // The third seed equals P1. The fourth has all bits set, so the lane initial values wrap.
    const std::uint64_t seeds[] = {0, 1, 0x9E3779B185EBCA87ULL, ~0ULL};
    for (std::uint64_t seed : seeds) {
        for (std::size_t len : lengths) {
            // The length is narrowed to 32 bits for the program's function; every length in the
            // table fits.
            EXPECT_EQ(XXHash64(data.data(), static_cast<std::uint32_t>(len), seed), ref::XXH64(data.data(), len, seed))
                << "length " << len << " seed " << seed;
        }
    }
    // Exactly Length bytes are read: what follows them does not matter.
    std::vector<std::uint8_t> other = data;
    // Index 33 is the 34th byte. A 33-byte hash covers indices 0 to 32 and must not change, while
    // a 34-byte hash must.
    other[33] ^= 0xFF;
    EXPECT_EQ(XXHash64(data.data(), 33, 0), XXHash64(other.data(), 33, 0));
    EXPECT_NE(XXHash64(data.data(), 34, 0), XXHash64(other.data(), 34, 0));
}

TEST(XXHash64, DeviceTagDependsOnTheMacAlone)
{
    // The same bytes in a copy must hash equally. A change in the last byte alone must change the
    // tag.
    const THWAddr a{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}};
    const THWAddr copy = a;
    THWAddr b = a;
    b.SetByte(5, 0x5F);
    EXPECT_EQ(DeviceTagHash(a), DeviceTagHash(copy));
    EXPECT_NE(DeviceTagHash(a), DeviceTagHash(b));
#if CORVANE_32BIT
    EXPECT_EQ(DeviceTagHash(a), XXH32(a.Bytes.data(), 6, 0));
#else
    EXPECT_EQ(DeviceTagHash(a), ref::XXH64(a.Bytes.data(), 6, 0));
#endif
}
