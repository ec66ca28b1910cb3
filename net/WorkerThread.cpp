/*
 * Probes one address on its own thread. It tries echo and MAC resolution for up to two rounds,
 * then name probes in a fixed order until the first success. An HTTP fetch follows, whose page
 * title fills HostName only when no other name was found. When asked, it finally calls the
 * process-wide identifier. That identifier is a std::function guarded by a mutex; Run copies it
 * under the lock and calls the copy outside it. Execute swallows any exception from Run, so the
 * fields hold whatever was found before it.
 */
#include "net/WorkerThread.h"

#include "net/HostInfo.h"
#include "net/HttpGet.h"
#include "net/HttpTitle.h"
#include "net/NetBiosStatus.h"
#include "net/Ping.h"
#include "net/ReverseName.h"
#include "net/SnmpSysName.h"

#include <mutex>

namespace corvane {
namespace {

constexpr int NetBiosSilenceMs = 1000;
// Not in the exchange itself: a bound so that a device that keeps sending cannot hold the probe.
constexpr int NetBiosMaxWaitMs = 3000;
constexpr int MdnsTimeoutMs = 1000;
constexpr std::uint16_t MdnsPort = 5353;
constexpr int SnmpTimeoutMs = 1000;
constexpr long HttpConnectTimeoutMs = 1000;
constexpr long HttpSocketTimeoutMs = 10000;
constexpr long HttpTotalTimeoutMs = 30000;
constexpr std::size_t HttpMaxBody = 256 * 1024;

std::mutex identifierLock;
TIdentifyFunction identifier;

} // namespace

TWorkerThread::TWorkerThread(const TIPAddr& address, bool identify)
    : TThread(StackSize), Address(address), Identify(identify)
{
}

TWorkerThread::~TWorkerThread()
{
    TerminateAndWait();
}

void TWorkerThread::SetIdentifier(TIdentifyFunction identify)
{
    std::lock_guard lock(identifierLock);
    identifier = std::move(identify);
}

void TWorkerThread::Execute()
{
    try {
        Run();
    } catch (...) {
        // The probe ends with what it found so far; its handler runs as usual.
    }
}

void TWorkerThread::Run()
{
    Found = 0;
    // A second round asks again for whatever the first did not get: on a lossy
    // link a device that answered the echo may have had every answer about its
    // MAC lost, or the other way round. What was found is kept.
    for (std::uint32_t round = 1; round <= 2 && Found != (FoundEcho | FoundMAC); ++round) {
        // The echo timeout grows with the round: 1000 ms in round 1 and 2000 ms in round 2.
        if (!Terminated() && !(Found & FoundEcho)) {
            std::uint32_t rtt = 0;
            if (TPing::Ping(Address, round * 1000, rtt)) {
                PingTime = static_cast<std::int32_t>(rtt);
                Found |= FoundEcho;
            }
        }
        if (!Terminated() && !(Found & FoundMAC)) {
            if (TPing::ResolveMAC(Address, MAC))
                Found |= FoundMAC;
        }
    }
    // With neither echo nor MAC, no device answered, so the name and web probes are skipped.
    if (Found == 0 || Terminated())
        return;

    {
        const std::unique_ptr<THostInfo> hostInfo = THostInfo::New();
        std::string name;
        // Each probe writes into the shared `name`; only a success copies it to HostName, so a
        // failed probe's partial output never reaches it. After a stop request every remaining
        // probe is skipped.
        const auto tryName = [&](auto&& probe) {
            if (Terminated() || !probe())
                return false;
            HostName = name;
            return true;
        };
        // The || chain stops at the first probe that succeeds: NetBIOS, then multicast DNS, then
        // SNMP, then reverse DNS.
        tryName([&] { return QueryNetBIOS(name); }) || tryName([&] { return QueryMDNS(name); }) ||
            tryName([&] { return QuerySNMP(name); }) ||
            tryName([&] { return hostInfo->AddrToName(Address, name, true); });

        if ((Found & FoundEcho) && !Terminated()) {
            std::string title;
            // QueryHTTP may set HttpPort even when no title comes back.
            if (QueryHTTP(title) && HostName.empty())
                HostName = title;
        }
    }

    if (Identify) {
        TIdentifyFunction identify;
        {
            std::lock_guard lock(identifierLock);
            // Copying under the lock and calling outside it keeps SetIdentifier from waiting on a
            // slow identification.
            identify = identifier;
        }
        if (identify)
            DeviceId = identify(MAC, HostName);
    }
}

bool TWorkerThread::QueryNetBIOS(std::string& name)
{
    name.clear();
    try {
        // Exceptions are caught here so that the name chain goes on to the next probe.
        return NetBiosStatus::Query(Address, NetBiosSilenceMs, NetBiosMaxWaitMs, name);
    } catch (...) {
        name.clear();
        return false;
    }
}

bool TWorkerThread::QueryMDNS(std::string& name)
{
    name.clear();
    return QueryPtrAt(Address, MdnsPort, MdnsTimeoutMs, name);
}

bool TWorkerThread::QuerySNMP(std::string& name)
{
    name.clear();
    return QuerySnmpSysName(Address, SnmpTimeoutMs, name);
}

bool TWorkerThread::QueryHTTP(std::string& title)
{
    title.clear();
    try {
        const std::string host = Address.ToURLString();
        THttpGetResult r =
            HttpGet("http://" + host + "/", HttpConnectTimeoutMs, HttpSocketTimeoutMs, HttpTotalTimeoutMs, HttpMaxBody);
        if (!r.Ok)
            return false;
        if (IsAcceptedHttpStatus(r.Status)) {
            // Any accepted status marks port 80, even when it is not 200 and so yields no title.
            HttpPort = 80;
        } else if (r.Status == 403 || r.Status == 404) {
            // 8000 is tried before 8080, and the first accepted answer wins. For example, 404 on
            // port 80 and 200 on 8000 gives HttpPort 8000. If neither port is accepted, `r` holds
            // the 8080 result and HttpPort stays 0.
            for (const std::uint16_t port : {std::uint16_t(8000), std::uint16_t(8080)}) {
                r = HttpGet("http://" + host + ":" + std::to_string(port) + "/", HttpConnectTimeoutMs,
                            HttpSocketTimeoutMs, HttpTotalTimeoutMs, HttpMaxBody);
                if (r.Ok && IsAcceptedHttpStatus(r.Status)) {
                    HttpPort = port;
                    break;
                }
            }
        }
        // The title comes from the last response fetched, and only when its status is 200.
        return r.Ok && r.Status == 200 && ExtractHttpTitle(r.Body, title);
    } catch (...) {
        title.clear();
        return false;
    }
}

}
