#pragma once
#include "base/Thread.h"
#include "net/HWAddr.h"
#include "net/IPAddr.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace corvane {

class TDeviceId;

// What the identification service says of a device with this MAC and name
// (nullptr for nothing). The service installs it when it is created.
using TIdentifyFunction = std::function<std::shared_ptr<TDeviceId>(const THWAddr& mac, const std::string& hostName)>;

// Probes one address on a thread of its own: echo and MAC resolution, then a
// name from NetBIOS, multicast DNS, SNMP or reverse DNS (first success wins),
// the web server and its page title, and, when asked, the identification. The
// result fields are written by the thread alone and read in its termination
// handler, after the body has ended. A stop request is looked at between steps.
class TWorkerThread : public TThread {
public:
    // Found bits.
    static constexpr std::uint8_t FoundEcho = 1;
    static constexpr std::uint8_t FoundMAC = 2;
    static constexpr std::size_t StackSize = 4 * 1024 * 1024;

    TWorkerThread(const TIPAddr& address, bool identify);
    ~TWorkerThread() override;

    const TIPAddr Address;
    const bool Identify;
    THWAddr MAC{};
    std::string HostName;
    std::uint16_t HttpPort = 0;
    std::int32_t PingTime = -1;
    std::uint8_t Found = 0;
    // Owned by the thread; the termination handler copies it.
    std::shared_ptr<TDeviceId> DeviceId;

    // The four name and web probes; each empties its output first.
    bool QueryNetBIOS(std::string& name);
    bool QueryMDNS(std::string& name);
    bool QuerySNMP(std::string& name);
    // Sets HttpPort itself; gives the page title.
    bool QueryHTTP(std::string& title);

    // Installed by the identification service; an empty function removes it.
    // It must stay callable until every probe thread has ended.
    static void SetIdentifier(TIdentifyFunction identify);

protected:
    void Execute() override;

private:
    void Run();
};

}
