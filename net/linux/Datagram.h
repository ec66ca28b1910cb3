#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/uio.h>

namespace corvane {

// One datagram with its sender and control messages, received without waiting.
struct TDatagram {
    std::uint8_t Data[4096];
    alignas(cmsghdr) std::uint8_t Control[512];
    sockaddr_storage From{};
    iovec Iov{Data, sizeof Data};
    msghdr Msg{};

    ssize_t Receive(int fd, int flags)
    {
        Msg.msg_name = &From;
        Msg.msg_namelen = sizeof From;
        Msg.msg_iov = &Iov;
        Msg.msg_iovlen = 1;
        Msg.msg_control = Control;
        Msg.msg_controllen = sizeof Control;
        return recvmsg(fd, &Msg, flags | MSG_DONTWAIT);
    }

    // When the kernel received the datagram, on the steady clock: its receive
    // stamp (see StampArrivals) when it carries one, else now. The stamp is on
    // the wall clock, so only its age is carried over.
    std::chrono::steady_clock::time_point Arrived()
    {
        const auto now = std::chrono::steady_clock::now();
        for (cmsghdr* c = CMSG_FIRSTHDR(&Msg); c; c = CMSG_NXTHDR(&Msg, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS ||
                c->cmsg_len < CMSG_LEN(sizeof(timespec)))
                continue;
            timespec stamp;
            std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
            timespec wall;
            if ((stamp.tv_sec == 0 && stamp.tv_nsec == 0) || clock_gettime(CLOCK_REALTIME, &wall) != 0)
                break;
            const std::chrono::nanoseconds age = std::chrono::seconds(wall.tv_sec - stamp.tv_sec) +
                                                 std::chrono::nanoseconds(wall.tv_nsec - stamp.tv_nsec);
            // A wall clock set back since would make the datagram younger than the read: read time then.
            return now - std::max(age, std::chrono::nanoseconds(0));
        }
        return now;
    }

    // The socket's count of dropped datagrams when this one was queued (see
    // CountDrops); 0 without it.
    std::uint32_t Drops()
    {
        for (cmsghdr* c = CMSG_FIRSTHDR(&Msg); c; c = CMSG_NXTHDR(&Msg, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL &&
                c->cmsg_len >= CMSG_LEN(sizeof(std::uint32_t))) {
                std::uint32_t drops;
                std::memcpy(&drops, CMSG_DATA(c), sizeof drops);
                return drops;
            }
        }
        return 0;
    }
};

// Has the kernel tell, with every datagram `fd` receives, how many it has
// dropped so far for want of room (TDatagram::Drops).
inline void CountDrops(int fd)
{
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
}

// Has the kernel stamp every datagram `fd` receives with the time it came in,
// for TDatagram::Arrived. Without stamps the time of the read stands in.
inline void StampArrivals(int fd)
{
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
}

}
