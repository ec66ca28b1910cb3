/*
 * Closes the owned descriptor on destruction and before move assignment takes over another; a
 * negative value means none is owned.
 */
#include "base/FileDescriptor.h"

#include <unistd.h>

namespace corvane {

TFileDescriptor& TFileDescriptor::operator=(TFileDescriptor&& other) noexcept
{
    if (this != &other) {
        if (Fd_ >= 0)
            ::close(Fd_);
        Fd_ = other.Release();
    }
    return *this;
}

TFileDescriptor::~TFileDescriptor()
{
    if (Fd_ >= 0)
        ::close(Fd_);
}

}
