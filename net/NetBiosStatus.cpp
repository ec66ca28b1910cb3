#include "net/NetBiosStatus.h"

#include "base/ReadableText.h"
#include "base/Unicode.h"
#include "net/SockInfo.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace corvane::NetBiosStatus {
namespace {

constexpr std::array<std::uint8_t, RequestSize> MakeRequest()
{
    std::array<std::uint8_t, RequestSize> r{};
    r[3] = 0x10; // query with the broadcast bit
    r[5] = 0x01; // one question
    r[12] = 0x20;
    // "*" padded with zero bytes, first-level encoded: 'C' 'K' then "AA" per zero byte.
    r[13] = 'C';
    r[14] = 'K';
    for (std::size_t i = 15; i < 45; ++i)
        r[i] = 'A';
    r[45] = 0x00;
    r[47] = 0x21; // NBSTAT
    r[49] = 0x01; // IN
    return r;
}

constexpr auto RequestBytes = MakeRequest();

// Header (12) + answer name (34) + type, class, TTL, data length (10).
constexpr std::size_t NameCountOffset = 56;
constexpr std::size_t FirstEntryOffset = 57;
constexpr std::size_t EntrySize = 18;
constexpr std::size_t NameBytes = 15;

// Code points of Windows-1252 for 0x80..0x9F; the five unassigned bytes map to
// the C1 control of the same value, as the Windows conversion does.
constexpr char32_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

const std::array<std::uint8_t, RequestSize>& Request()
{
    return RequestBytes;
}

bool ParseReplyName(std::span<const std::uint8_t> reply, std::string& name)
{
    name.clear();
    if (reply.size() <= FirstEntryOffset)
        return false;
    if (reply[3] >= 0x10)
        return false;
    const unsigned answers = (unsigned(reply[6]) << 8) | reply[7];
    if (answers == 0)
        return false;
    const unsigned count = reply[NameCountOffset];
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t at = FirstEntryOffset + i * EntrySize;
        if (at + EntrySize > reply.size())
            return false;
        const auto entry = reply.subspan(at, EntrySize);
        const std::uint8_t suffix = entry[NameBytes];
        const bool group = (entry[NameBytes + 1] & 0x80) != 0;
        if (suffix != 0 || group)
            continue;
        std::u32string text;
        for (std::size_t k = 0; k < NameBytes && entry[k] != 0; ++k) {
            const std::uint8_t b = entry[k];
            text += b >= 0x80 && b < 0xA0 ? Cp1252High[b - 0x80] : char32_t(b);
        }
        name = ReadableText(CodePointsToUtf8(text), std::string::npos);
        return true;
    }
    return false;
}

bool Query(const TIPAddr& address, int silenceMs, int maxWaitMs, std::string& name)
{
    using Clock = std::chrono::steady_clock;
    constexpr std::size_t MaxReply = 64 * 1024;
    name.clear();
    const TSockInfo target(address, Port);
    if (target.SockAddrLen() == 0)
        return false;
    const int fd = socket(target.Family(), SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    std::vector<std::uint8_t> reply;
    bool failed = connect(fd, target.SockAddr(), target.SockAddrLen()) != 0 ||
                  send(fd, Request().data(), Request().size(), 0) != static_cast<ssize_t>(Request().size());
    const auto giveUp = Clock::now() + std::chrono::milliseconds(maxWaitMs);
    // A datagram is read whole: a reply with many names is far longer than 2 KiB.
    std::vector<std::uint8_t> buf(MaxReply);
    while (!failed && reply.size() < MaxReply) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd pfd{fd, POLLIN, 0};
        const int rc = poll(&pfd, 1, static_cast<int>(std::min<long long>(silenceMs, left)));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0)
            break; // a silent interval ends the reply
        const ssize_t n = recv(fd, buf.data(), buf.size(), MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            failed = true; // for example the port is closed
            break;
        }
        reply.insert(reply.end(), buf.begin(), buf.begin() + n);
    }
    close(fd);
    return !failed && ParseReplyName(reply, name);
}

}
