#pragma once
#include "net/NetBiosStatus.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::test {

struct Entry {
    std::string name;     // up to 15 bytes, padded with blanks by the builder
    std::uint8_t suffix;
    std::uint8_t flags0;  // bit 0x80: group name
    bool pad = true;
};

// A node-status reply as a device sends it: header, the echoed wildcard name,
// NBSTAT/IN, TTL, data length, name count, 18-byte entries, then statistics.
inline std::vector<std::uint8_t> Reply(const std::vector<Entry>& entries, std::uint8_t flags1 = 0x00,
                                std::uint16_t answers = 1, int count = -1)
{
    std::vector<std::uint8_t> r = {0x00, 0x00, 0x84, flags1, 0x00, 0x00,
                                   std::uint8_t(answers >> 8), std::uint8_t(answers), 0, 0, 0, 0};
    const auto& req = NetBiosStatus::Request();
    r.insert(r.end(), req.begin() + 12, req.begin() + 46);        // name
    r.insert(r.end(), {0x00, 0x21, 0x00, 0x01, 0, 0, 0, 0, 0, 0}); // type, class, TTL, length
    r.push_back(std::uint8_t(count < 0 ? entries.size() : count));
    for (const Entry& e : entries) {
        std::string n = e.name;
        if (e.pad)
            n.resize(15, ' ');
        n.resize(15, '\0');
        r.insert(r.end(), n.begin(), n.end());
        r.push_back(e.suffix);
        r.push_back(e.flags0);
        r.push_back(0x00);
    }
    r.insert(r.end(), 46, 0x00); // statistics
    return r;
}


}
