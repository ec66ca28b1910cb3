#pragma once

namespace corvane {

// An open file descriptor (a file or a socket), closed when it goes out of
// scope; -1 for none.
class TFileDescriptor {
public:
    TFileDescriptor() = default;
    explicit TFileDescriptor(int fd) : Fd_(fd) {}
    TFileDescriptor(TFileDescriptor&& other) noexcept : Fd_(other.Release()) {}
    TFileDescriptor& operator=(TFileDescriptor&& other) noexcept;
    ~TFileDescriptor();
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;

    int Get() const { return Fd_; }
    explicit operator bool() const { return Fd_ >= 0; }
    // Hands the descriptor over to the caller, who closes it.
    int Release()
    {
        const int fd = Fd_;
        Fd_ = -1;
        return fd;
    }

private:
    int Fd_ = -1;
};

}
