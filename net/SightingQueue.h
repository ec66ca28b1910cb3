#pragma once
#include "net/HWAddr.h"
#include "net/IPAddr.h"
#include "net/SightingSource.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>

namespace corvane {

// Receives one sighting (IPv4 address, MAC, what it rests on) on the user-interface thread.
using TDhcpDeviceEvent = std::function<void(const TIPAddr& ip, const THWAddr& mac, TSightingSource source)>;

// Sightings on their way from a listener thread to the user-interface thread.
// Post never waits for that thread: a busy window (a slow disk, a long scan
// start) must not keep the listener from its sockets, whose buffers would
// overflow meanwhile. Each sighting is delivered on its own turn of the
// user-interface thread, in the order posted.
//
// A sighting equal to one still waiting is not queued again, and at most Limit
// wait, so a window that is held up for long costs bounded memory. Once
// closed, nothing more is delivered: what still waits is dropped.
class TSightingQueue : public std::enable_shared_from_this<TSightingQueue> {
public:
    struct TSighting {
        TIPAddr IP;
        THWAddr MAC;
        TSightingSource Source = TSightingSource::DhcpRequest;
    };

    // Shared: each queued delivery holds the queue, which may outlive its listener.
    static std::shared_ptr<TSightingQueue> New(TDhcpDeviceEvent receiver, std::size_t limit);

    // Any thread. False when the sighting was not queued (closed, already
    // waiting, or Limit waiting).
    bool Post(const TIPAddr& ip, const THWAddr& mac, TSightingSource source);
    // Delivers everything that waits now, on the calling (user-interface) thread.
    void Flush();
    // Nothing more is delivered. User-interface thread.
    void Close();

    std::size_t Waiting() const;
    // Sightings turned away because Limit were waiting.
    std::uint64_t Dropped() const;

private:
    using TKey = std::tuple<TIPAddr, THWAddr, TSightingSource>;

    TSightingQueue(TDhcpDeviceEvent receiver, std::size_t limit);
    // Delivers the oldest waiting sighting; false when none waits (or closed).
    bool DeliverOne();
    static TKey Key(const TSighting& s) { return {s.IP, s.MAC, s.Source}; }

    const TDhcpDeviceEvent Receiver_;
    const std::size_t Limit_;
    mutable std::mutex Mutex_;
    std::deque<TSighting> Queue_;
    std::set<TKey> Keys_; // of Queue_
    bool Closed_ = false;
    std::uint64_t Dropped_ = 0;
};

}
