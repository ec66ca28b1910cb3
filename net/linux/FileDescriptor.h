#pragma once
#include <unistd.h>

namespace corvane {

// Owns one file descriptor (a socket) and closes it when it goes out of scope.
class TFd {
public:
    explicit TFd(int fd) : Fd_(fd) {}
    ~TFd()
    {
        if (Fd_ >= 0)
            close(Fd_);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return Fd_; }
    // Hands the descriptor over to the caller, who closes it.
    int Release()
    {
        const int fd = Fd_;
        Fd_ = -1;
        return fd;
    }

private:
    int Fd_;
};

}
