// Names as devices send them, answered from loopback in a private network
// namespace of the test (the probes use fixed privileged ports): a NetBIOS
// node-status reply with 255 names, SNMP sysName values that are no
// readable text. Needs root.
#include "net/NetBiosStatus.h"
#include "net/SnmpSysName.h"
#include "tests/net/NetBiosReplyBuilder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <functional>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace corvane;

namespace {

// Runs fn on a thread of a new network namespace with only its loopback up;
// threads that fn starts share that namespace.
void InPrivateNetwork(const std::function<void()>& fn)
{
    std::thread t([&] {
        ASSERT_EQ(unshare(CLONE_NEWNET), 0) << std::strerror(errno);
        const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq ifr{};
        std::strcpy(ifr.ifr_name, "lo");
        ASSERT_EQ(ioctl(s, SIOCGIFFLAGS, &ifr), 0);
        ifr.ifr_flags |= IFF_UP;
        ASSERT_EQ(ioctl(s, SIOCSIFFLAGS, &ifr), 0);
        close(s);
        fn();
    });
    t.join();
}

// A UDP server on 127.0.0.1:port that answers each of `count` requests with
// answer(request).
class TUdpResponder {
public:
    TUdpResponder(std::uint16_t port, int count, std::function<std::string(const std::string&)> answer)
    {
        Fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        Ok_ = bind(Fd_, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
        Thread_ = std::thread([this, count, answer = std::move(answer)] {
            std::vector<char> buf(65536);
            for (int i = 0; i < count && Ok_; ++i) {
                sockaddr_in from{};
                socklen_t len = sizeof from;
                const ssize_t n = recvfrom(Fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
                if (n < 0)
                    return;
                const std::string reply = answer(std::string(buf.data(), static_cast<std::size_t>(n)));
                sendto(Fd_, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&from), len);
            }
        });
    }
    ~TUdpResponder()
    {
        shutdown(Fd_, SHUT_RDWR);
        Thread_.join();
        close(Fd_);
    }
    bool Ok() const { return Ok_; }

private:
    int Fd_ = -1;
    bool Ok_ = false;
    std::thread Thread_;
};

// BER: tag, definite length, content.
std::string Tlv(std::uint8_t tag, const std::string& content)
{
    std::string out(1, static_cast<char>(tag));
    const std::size_t n = content.size();
    if (n < 0x80) {
        out += static_cast<char>(n);
    } else {
        out += '\x82';
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(n & 0xFF);
    }
    return out + content;
}

// The whole TLV starting at `at`, and where the content starts; `at` moves past it.
std::string NextTlv(const std::string& ber, std::size_t& at, std::size_t* contentAt = nullptr)
{
    const std::size_t start = at;
    std::size_t len = static_cast<unsigned char>(ber.at(at + 1));
    std::size_t head = 2;
    if (len & 0x80) {
        const std::size_t bytes = len & 0x7F;
        len = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            len = (len << 8) | static_cast<unsigned char>(ber.at(at + 2 + i));
        head += bytes;
    }
    if (contentAt)
        *contentAt = start + head;
    at = start + head + len;
    return ber.substr(start, head + len);
}

// A GetResponse to an SNMP v1 GetRequest, with sysName.0 = value.
std::string SysNameResponse(const std::string& request, const std::string& value)
{
    std::size_t at = 0, content = 0;
    NextTlv(request, at, &content); // the message
    at = content;
    NextTlv(request, at);           // version
    NextTlv(request, at);           // community
    NextTlv(request, at, &content); // the PDU
    at = content;
    const std::string requestId = NextTlv(request, at);
    const std::string sysName0("\x2B\x06\x01\x02\x01\x01\x05\x00", 8);
    const std::string zero = Tlv(0x02, std::string(1, '\0'));
    return Tlv(0x30, zero + Tlv(0x04, "public") +
                         Tlv(0xA2, requestId + zero + zero + Tlv(0x30, Tlv(0x30, Tlv(0x06, sysName0) + Tlv(0x04, value)))));
}

} // namespace

TEST(WireNames, NetBiosReplyWith255NamesIsReadWhole)
{
    // 254 group names, then the unique workstation name: about 4.7 KB in one datagram.
    std::vector<test::Entry> entries(254, test::Entry{"WORKGROUP", 0, 0x80});
    entries.push_back({"LASTNAME", 0, 0});
    const std::vector<std::uint8_t> reply = test::Reply(entries);
    ASSERT_GT(reply.size(), 4600u);
    InPrivateNetwork([&] {
        TUdpResponder nbns(NetBiosStatus::Port, 1, [&](const std::string&) {
            return std::string(reply.begin(), reply.end());
        });
        ASSERT_TRUE(nbns.Ok());
        std::string name;
        EXPECT_TRUE(NetBiosStatus::Query(StrToIPAddr("127.0.0.1"), 300, 3000, name));
        EXPECT_EQ(name, "LASTNAME       ");
    });
}

TEST(WireNames, SysNameIsReadableAndWithinItsLimit)
{
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        const char* what;
        std::string sent;
        std::string kept;
    } cases[] = {
        {"plain", "core-switch", "core-switch"},
        {"UTF-8", "B\xC3\xBCro", "B\xC3\xBCro"},
        {"Latin-1 octets", "B\xFCro", "B" + fffd + "ro"},
        {"NUL, ESC and BEL", std::string("sw\0itch\x1b[31m\x07", 13), "switch[31m"},
        {"65,000 octets cut to sysName's 255", std::string(65000, 's'), std::string(255, 's')},
    };
    InPrivateNetwork([&] {
        std::size_t next = 0;
        TUdpResponder agent(161, static_cast<int>(std::size(cases)), [&](const std::string& request) {
            return SysNameResponse(request, cases[next++].sent);
        });
        ASSERT_TRUE(agent.Ok());
        for (const auto& c : cases) {
            std::string name = "stale";
            EXPECT_TRUE(QuerySnmpSysName(StrToIPAddr("127.0.0.1"), 2000, name)) << c.what;
            EXPECT_EQ(name, c.kept) << c.what;
        }
    });
}
