#include "net/DhcpThread.h"

#include "net/DhcpPacket.h"
#include "net/PhysMap.h"
#include "net/Ping.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto RoundTime = 1000ms;
constexpr auto ConfirmWait = 1000ms;
constexpr std::uint32_t EchoTimeoutMs = 1000;
constexpr int ConfirmTries = 4;
constexpr std::size_t MaxDatagram = 65536;

int OpenServerSocket(std::uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

TDhcpThread::TDhcpThread(TDhcpDeviceEvent onDevice, TDhcpConfirmPool::TLimits limits)
    : OnDevice(std::move(onDevice)),
      Confirmations_([this](const TDhcpCandidate& candidate) { Confirm(candidate); }, limits),
      NeighbourTable(TPhysMap::New()),
      Buffer_(MaxDatagram)
{
    NeighbourTable->Family = atIPv4;
    StopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // A port held exclusively by another program is not an error: the listener
    // then watches the neighbour table alone.
    Socket_ = OpenServerSocket(ServerPort);
    try {
        Start();
    } catch (...) {
        CloseDescriptors();
        throw;
    }
}

TDhcpThread::~TDhcpThread()
{
    TerminateAndWait();
    CloseDescriptors();
}

void TDhcpThread::CloseDescriptors()
{
    for (int* fd : {&Socket_, &StopFd_}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

void TDhcpThread::TerminatedSet()
{
    TWaitableThread::TerminatedSet();
    Confirmations_.Stop();
    // Closing a socket does not wake a blocked receive on Linux; the stop
    // descriptor in the same poll set does, and stays readable from then on.
    if (StopFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(StopFd_, &one, sizeof one);
    }
}

void TDhcpThread::DoExecute()
{
    // The confirmations hand over through this thread's object: they end
    // before it does, on every way out (the owner's wait keeps serving them).
    struct TJoin {
        TDhcpConfirmPool& Pool;
        ~TJoin() { Pool.Join(); }
    } join{Confirmations_};

    NeighbourTable->Refresh();
    {
        std::lock_guard lock(SeenLock_);
        for (const auto& entry : *NeighbourTable)
            SeenList.insert(entry.MAC);
    }

    std::vector<std::uint8_t> packet;
    while (!Terminated()) {
        if (Receive(packet)) {
            try {
                HandlePacket(packet);
            } catch (...) {
                // A bad packet or a failed hand-over drops this sighting only.
            }
        }
        ScanNeighbourTable();
    }
}

bool TDhcpThread::Receive(std::vector<std::uint8_t>& packet)
{
    const auto deadline = Clock::now() + RoundTime;
    bool useSocket = Socket_ >= 0;
    while (!Terminated()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        if (!useSocket) {
            // No port, or a socket in error: keep the pace of one round a second.
            WakeEvent.WaitFor(left);
            return false;
        }
        pollfd fds[2] = {{StopFd_, POLLIN, 0}, {Socket_, POLLIN, 0}};
        const int rc = poll(fds, 2, static_cast<int>(left.count()));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc == 0 || (rc > 0 && fds[0].revents != 0))
            return false;
        if (rc > 0 && (fds[1].revents & POLLIN)) {
            const ssize_t n = recv(Socket_, Buffer_.data(), Buffer_.size(), MSG_DONTWAIT);
            if (n >= 0) {
                packet.assign(Buffer_.begin(), Buffer_.begin() + n);
                return true;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
        }
        useSocket = false;
    }
    return false;
}

void TDhcpThread::HandlePacket(std::span<const std::uint8_t> packet)
{
    const TDhcpRequest request = ParseDhcpRequest(packet);
    if (request.Verdict != EDhcpVerdict::Request)
        return;
    TDhcpCandidate candidate;
    candidate.IPv4 = request.IPv4;
    candidate.MAC.Bytes = request.MAC;
    Confirmations_.Submit(candidate);
}

void TDhcpThread::Confirm(const TDhcpCandidate& candidate)
{
    const TIPAddr ip = MakeIPv4Addr(candidate.IPv4);
    THWAddr mac = candidate.MAC;
    for (int attempt = 0; attempt < ConfirmTries; ++attempt) {
        if (Terminated())
            return;
        if (Confirmations_.WaitStop(ConfirmWait))
            continue; // a stop: no probe, and the remaining tries are skipped
        std::uint32_t roundTrip = 0;
        bool answered = TPing::Ping(ip, EchoTimeoutMs, roundTrip);
        if (!answered) {
            THWAddr resolved;
            if (TPing::ResolveMAC(ip, resolved)) {
                mac = resolved;
                answered = true;
            }
        }
        if (answered) {
            Report(ip, mac);
            return;
        }
    }
}

void TDhcpThread::ScanNeighbourTable()
{
    NeighbourTable->Refresh();
    for (const auto& entry : *NeighbourTable) {
        if (Terminated())
            return;
        bool seen = false;
        {
            std::lock_guard lock(SeenLock_);
            seen = SeenList.contains(entry.MAC);
        }
        // An address being confirmed right now owes its entry to that
        // confirmation's MAC resolution; its report covers the device.
        if (!seen && entry.IP.AddrType == atIPv4 && Confirmations_.Confirming(entry.IP.IPv4))
            continue;
        if (!seen)
            Report(entry.IP, entry.MAC);
    }
}

void TDhcpThread::Report(const TIPAddr& ip, const THWAddr& mac)
{
    {
        std::lock_guard lock(SeenLock_);
        SeenList.insert(mac);
    }
    // Hand-overs of several confirmations queue up on the user-interface thread.
    Synchronize([this, ip, mac] { NotifyDevice(ip, mac); });
}

void TDhcpThread::NotifyDevice(const TIPAddr& ip, const THWAddr& mac)
{
    if (OnDevice)
        OnDevice(ip, mac);
}

}
