#pragma once
#include "core/DeviceItem.h"
#include "net/HWAddr.h"

#include <cstddef>
#include <memory>
#include <unordered_map>

namespace corvane {

struct THWAddrHash {
    std::size_t operator()(const THWAddr& mac) const noexcept;
};

// The device store: every device ever seen, one item per MAC, owned by the
// store. Items stay at their address until they are removed, so windows may
// keep references to them. Used by the user-interface thread only.
class TDeviceDict {
public:
    using TMap = std::unordered_map<THWAddr, std::unique_ptr<TDeviceItem>, THWAddrHash>;

    // The stored item; a new one (both times now, only in memory) when there is none.
    TDeviceItem& GetOrAdd(const THWAddr& hwAddr);
    // The stored item, or nullptr.
    TDeviceItem* TryGetValue(const THWAddr& hwAddr) const;
    bool ContainsKey(const THWAddr& hwAddr) const { return Items_.contains(hwAddr); }
    // Removes and frees the item; false when there was none. Its row stays in
    // the database until TDatabase::DeleteDevice.
    bool Remove(const THWAddr& hwAddr) { return Items_.erase(hwAddr) != 0; }
    std::size_t Count() const { return Items_.size(); }

    // Every (MAC, item) pair, in no particular order.
    TMap::const_iterator begin() const { return Items_.begin(); }
    TMap::const_iterator end() const { return Items_.end(); }

    // Adds or overwrites, field by field, one item per DEVICE row of Database().
    // A failure leaves the items read before it in the store.
    void LoadFromDatabase();

private:
    TMap Items_;
};

// The process-wide store, created empty on the first call.
TDeviceDict& DeviceList();
// Frees the process-wide store and its items; the next call creates it again.
void ReleaseDeviceList();

}
