#include "net/DhcpThread.h"

#include "base/MainThread.h"
#include "net/DhcpPacket.h"
#include "net/PhysMap.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Clock = TDhcpConfirmer::TClock;

constexpr auto RoundTime = 1000ms;
constexpr std::size_t MaxDatagram = 65536;

// A burst of clients sends its requests faster than a default buffer holds
// them while we confirm: ask for the most an unprivileged process may have.
void EnlargeReceiveBuffer(int fd)
{
    int most = 0;
    std::ifstream("/proc/sys/net/core/rmem_max") >> most;
    int now = 0;
    socklen_t size = sizeof now;
    // The kernel reports twice what was asked for (its bookkeeping included).
    if (most > 0 && getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &now, &size) == 0 && now / 2 < most)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &most, sizeof most);
}

int OpenServerSocket(std::uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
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
    EnlargeReceiveBuffer(fd);
    return fd;
}

} // namespace

void TSeenList::Add(const THWAddr& mac)
{
    const auto it = Index_.find(mac);
    if (it != Index_.end()) {
        Order_.splice(Order_.end(), Order_, it->second);
        return;
    }
    if (Index_.size() >= Limit_) {
        Index_.erase(Order_.front());
        Order_.pop_front();
    }
    Index_.emplace(mac, Order_.insert(Order_.end(), mac));
}

TDhcpThread::TDhcpThread(TDhcpDeviceEvent onDevice, TDhcpConfirmer::TLimits limits,
                         TDhcpConfirmer::TLimits hintLimits)
    : Sightings_(TSightingQueue::New(std::move(onDevice), limits.MaxPending + hintLimits.MaxPending)),
      Confirmer_(TConfirmProbe::New(), limits),
      Hints_(TConfirmProbe::New(), hintLimits),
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
    // Sightings confirmed before the stop are still delivered, as they would
    // have been a moment later; elsewhere nobody may receive them any more.
    if (IsMainThread())
        Sightings_->Flush();
    Sightings_->Close();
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
    // Closing a socket does not wake a blocked poll on Linux; the stop
    // descriptor in the same poll set does, and stays readable from then on.
    if (StopFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(StopFd_, &one, sizeof one);
    }
}

void TDhcpThread::DoExecute()
{
    NeighbourTable->Refresh();
    for (const auto& entry : *NeighbourTable)
        SeenList.Add(entry.MAC);

    const auto report = [this](const TIPAddr& ip, const THWAddr& mac, TSightingSource source) {
        if (!Terminated())
            Report(ip, mac, source);
    };
    const auto reportRequest = [&](const TIPAddr& ip, const THWAddr& mac, const THWAddr&) {
        report(ip, mac, TSightingSource::DhcpRequest);
    };
    const auto reportHint = [&](const TIPAddr& ip, const THWAddr& mac, const THWAddr& submitted) {
        // The hint's own MAC was marked seen when it was taken; another MAC
        // answering is news only when it was not seen before.
        if (mac == submitted || !SeenList.Contains(mac))
            report(ip, mac, TSightingSource::NeighbourTable);
    };
    auto nextRound = Clock::now() + RoundTime;
    std::vector<pollfd> fds;
    while (!Terminated()) {
        fds.assign({{StopFd_, POLLIN, 0}});
        if (Socket_ >= 0)
            fds.push_back({Socket_, POLLIN, 0});
        for (const TDhcpConfirmer* lane : {&Confirmer_, &Hints_})
            for (const int fd : lane->Descriptors())
                fds.push_back({fd, POLLIN, 0});
        const auto wake = std::min({nextRound, Confirmer_.NextDue(), Hints_.NextDue()});
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count();
        const int rc = poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(left, 0, 1000)));
        if (rc < 0 && errno != EINTR)
            WakeEvent.WaitFor(RoundTime); // keep the pace of a round a second
        if (Terminated() || (rc > 0 && fds[0].revents != 0))
            break;
        if (Socket_ >= 0 && rc > 0 && fds[1].revents != 0)
            ReceiveRequests();
        if (Clock::now() >= nextRound) {
            ScanNeighbourTable();
            nextRound = Clock::now() + RoundTime;
        }
        Confirmer_.Serve(Clock::now(), reportRequest);
        Hints_.Serve(Clock::now(), reportHint);
    }
}

void TDhcpThread::ReceiveRequests()
{
    const auto end = Clock::now() + ReceivePass;
    while (!Terminated() && Clock::now() < end) {
        const ssize_t got = recv(Socket_, Buffer_.data(), Buffer_.size(), MSG_DONTWAIT);
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            continue; // a pending socket error, cleared by the read
        }
        try {
            HandlePacket(std::span<const std::uint8_t>(Buffer_.data(), static_cast<std::size_t>(got)));
        } catch (...) {
            // A bad packet is dropped silently.
        }
    }
}

void TDhcpThread::HandlePacket(std::span<const std::uint8_t> packet)
{
    const TDhcpRequest request = ParseDhcpRequest(packet);
    if (request.Verdict != EDhcpVerdict::Request)
        return;
    TDhcpCandidate candidate;
    candidate.IPv4 = request.IPv4;
    candidate.MAC.Bytes = request.MAC;
    Confirmer_.Submit(candidate, Clock::now());
}

void TDhcpThread::ScanNeighbourTable()
{
    NeighbourTable->Refresh();
    for (const auto& entry : *NeighbourTable) {
        if (Terminated())
            return;
        if (SeenList.Contains(entry.MAC)) {
            SeenList.Add(entry.MAC); // still here: not the one to forget
            continue;
        }
        if (entry.IP.AddrType != atIPv4)
            continue;
        // An address being confirmed right now may owe its entry to that
        // confirmation; its report covers the device.
        if (Confirmer_.Confirming(entry.IP.IPv4) || Hints_.Confirming(entry.IP.IPv4))
            continue;
        // A full lane leaves the hint unseen, for a later pass.
        if (!Hints_.Submit({entry.IP.IPv4, entry.MAC}, Clock::now()) && Hints_.Full())
            continue;
        // Taken, or no neighbour of our links: either way asked about once.
        SeenList.Add(entry.MAC);
    }
}

void TDhcpThread::Report(const TIPAddr& ip, const THWAddr& mac, TSightingSource source)
{
    SeenList.Add(mac);
    Sightings_->Post(ip, mac, source);
}

}
