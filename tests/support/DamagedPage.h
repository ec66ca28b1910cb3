#pragma once
#include <cstddef>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace corvane::test {

// Overwrites one page (counted from 1, as SQLite does) of the database file at
// Path with random bytes, and moves the file's change counter on as any writer
// does, so that a connection holding the file open reads the page again.
inline void DamagePage(const std::string& path, int page, int pageSize = 4096)
{
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::mt19937 random(static_cast<unsigned>(page));
    const std::size_t start = static_cast<std::size_t>(page - 1) * static_cast<std::size_t>(pageSize);
    for (std::size_t i = 0; i < static_cast<std::size_t>(pageSize) && start + i < bytes.size(); ++i)
        bytes[start + i] = static_cast<char>(random());
    ++bytes[27]; // the low byte of the big-endian change counter at offset 24
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}
