/*
 * Builds reverse-lookup names and asks one device for its own PTR record through c-ares.
 * QueryPtrAt gives each call its own channel, whose only server is the device's address at the
 * given port, and drives it with a poll loop until OnAnswer marks the shared TAnswer done or a
 * deadline passes. The library itself is initialised once per process.
 */
#include "net/ReverseName.h"

#include <ares.h>
#include <arpa/nameser.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <poll.h>

namespace corvane {

std::string ReverseLookupName(const TIPAddr& address)
{
    std::string out;
    if (address.AddrType == TAddrType::atIPv4) {
        std::uint8_t b[4];
        std::memcpy(b, &address.IPv4, 4);
        for (int i = 3; i >= 0; --i)
            out += std::to_string(b[i]) + ".";
        return out + "in-addr.arpa";
    }
    if (address.AddrType == TAddrType::atIPv6) {
        static constexpr char hex[] = "0123456789abcdef";
        std::uint8_t b[16];
        std::memcpy(b, &address.IPv6, 16);
        // Last byte first, low nibble before high: a final byte 0x2f starts the name with "f.2.".
        for (int i = 15; i >= 0; --i) {
            out += hex[b[i] & 0x0F];
            out += '.';
            out += hex[b[i] >> 4];
            out += '.';
        }
        return out + "ip6.arpa";
    }
    // Any other address type gives the empty name, which QueryPtrAt takes as a refusal.
    return out;
}

namespace {

// Owns the channel, so every early return in QueryPtrAt destroys it.
struct TChannel {
    ares_channel Channel = nullptr;
    ~TChannel()
    {
        if (Channel)
            ares_destroy(Channel);
    }
};

// Family, Addr and AddrLen are handed to ares_parse_ptr_reply as the queried address; Ok is set
// only when a name was found.
struct TAnswer {
    bool Done = false;
    bool Ok = false;
    std::string Name;
    int Family = 0;
    std::uint8_t Addr[16] = {};
    int AddrLen = 0;
};

void OnAnswer(void* arg, int status, int /*timeouts*/, unsigned char* abuf, int alen)
{
    auto* answer = static_cast<TAnswer*>(arg);
    // Done is set before any check, so the poll loop also ends on an error status or a bad reply.
    answer->Done = true;
    if (status != ARES_SUCCESS || !abuf)
        return;
    hostent* host = nullptr;
    if (ares_parse_ptr_reply(abuf, alen, answer->Addr, answer->AddrLen, answer->Family, &host) != ARES_SUCCESS ||
        !host)
        return;
    if (host->h_name) {
        answer->Name = host->h_name;
        answer->Ok = true;
    }
    // The parsed hostent is freed here; a reply without h_name leaves Ok false.
    ares_free_hostent(host);
}

} // namespace

bool QueryPtrAt(const TIPAddr& address, std::uint16_t port, int timeoutMs, std::string& name)
{
    // Cleared first, so every false return leaves the name empty.
    name.clear();
    const std::string question = ReverseLookupName(address);
    if (question.empty())
        return false;
    static std::once_flag once;
    static int initStatus = ARES_ENOTINITIALIZED;
    // A failed library initialisation is kept for the whole run: every later call returns false.
    std::call_once(once, [] { initStatus = ares_library_init(ARES_LIB_INIT_ALL); });
    if (initStatus != ARES_SUCCESS)
        return false;

    TAnswer answer;
    ares_addr_port_node server{};
    server.next = nullptr;
    if (address.AddrType == TAddrType::atIPv4) {
        server.family = AF_INET;
        std::memcpy(&server.addr.addr4, &address.IPv4, 4);
        answer.Family = AF_INET;
        answer.AddrLen = 4;
        std::memcpy(answer.Addr, &address.IPv4, 4);
    } else {
        server.family = AF_INET6;
        std::memcpy(&server.addr.addr6, &address.IPv6, 16);
        answer.Family = AF_INET6;
        answer.AddrLen = 16;
        std::memcpy(answer.Addr, &address.IPv6, 16);
    }
    server.udp_port = port;
    // The same port serves the UDP query and any TCP retry.
    server.tcp_port = port;

    ares_options options{};
    options.timeout = timeoutMs;
    // With ARES_OPT_TIMEOUTMS the timeout is in milliseconds; a single try means one request is
    // sent.
    options.tries = 1;
    // One plain query: no search list, no host file, no aliases from the environment.
    options.flags = ARES_FLAG_NOSEARCH | ARES_FLAG_NOALIASES;
    // Lookups "b" means DNS only, so no host file is consulted.
    char lookups[] = "b";
    options.lookups = lookups;
    // Declared after answer, so it is destroyed first; callbacks that ares_destroy fires for
    // pending queries still find answer alive.
    TChannel channel;
    if (ares_init_options(&channel.Channel, &options,
                          ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_FLAGS | ARES_OPT_LOOKUPS) != ARES_SUCCESS)
        return false;
    // Only the device itself is asked; the system's servers never see the query.
    if (ares_set_servers_ports(channel.Channel, &server) != ARES_SUCCESS)
        return false;
    ares_query(channel.Channel, question.c_str(), ns_c_in, ns_t_ptr, OnAnswer, &answer);

    // c-ares ends the query at its own time-out; this only guards against a stuck loop.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs + 1000);
    // With timeoutMs 2000, the loop gives up after 3000 ms even if c-ares never calls back.
    while (!answer.Done && std::chrono::steady_clock::now() < giveUp) {
        ares_socket_t socks[ARES_GETSOCK_MAXNUM];
        // The bitmask marks, per socket slot, whether c-ares wants to read or write.
        const int bits = ares_getsock(channel.Channel, socks, ARES_GETSOCK_MAXNUM);
        pollfd fds[ARES_GETSOCK_MAXNUM];
        nfds_t count = 0;
        for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
            short events = 0;
            if (ARES_GETSOCK_READABLE(bits, i))
                events |= POLLIN;
            if (ARES_GETSOCK_WRITABLE(bits, i))
                events |= POLLOUT;
            if (events)
                fds[count++] = {socks[i], events, 0};
        }
        timeval tv{};
        const timeval* wait = ares_timeout(channel.Channel, nullptr, &tv);
        // ares_timeout gives the time until c-ares' next time-out, rounded up to whole
        // milliseconds so poll does not wake early (1 s and 400 µs gives 1001 ms); without one,
        // timeoutMs.
        const int ms = wait ? static_cast<int>(wait->tv_sec * 1000 + (wait->tv_usec + 999) / 1000) : timeoutMs;
        const int rc = poll(fds, count, ms);
        // An interrupted poll (rc −1 with EINTR) takes the time-out path below and loops again.
        if (rc < 0 && errno != EINTR)
            break;
        if (rc <= 0) {
            ares_process_fd(channel.Channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD); // time-outs
            continue;
        }
        for (nfds_t i = 0; i < count; ++i) {
            // Errors and hang-ups count as readable so c-ares reads the socket and notices the
            // failure.
            const bool r = fds[i].revents & (POLLIN | POLLERR | POLLHUP);
            const bool w = fds[i].revents & POLLOUT;
            ares_process_fd(channel.Channel, r ? fds[i].fd : ARES_SOCKET_BAD, w ? fds[i].fd : ARES_SOCKET_BAD);
        }
    }
    // False on a time-out, a failed reply, a missing name or a broken poll.
    if (!answer.Ok)
        return false;
    name = answer.Name;
    return true;
}

}
