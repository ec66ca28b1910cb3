#pragma once
#include <cstdint>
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
};

}
