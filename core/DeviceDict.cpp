/*
 * Keeps every device in a hash map from MAC to an owned item, and fills it from the DEVICE table.
 * Loading goes through GetOrAdd, so a row whose MAC is already present updates that item in place,
 * and references to it stay valid. DeviceList and ReleaseDeviceList hold one store per process
 * through TProcessWide.
 */
#include "core/DeviceDict.h"

#include "core/Database.h"
#include "core/ProcessWide.h"

#include <functional>

namespace corvane {

std::size_t THWAddrHash::operator()(const THWAddr& mac) const noexcept
{
    return std::hash<std::uint64_t>()(MACToInt64(mac));
}

TDeviceItem& TDeviceDict::GetOrAdd(const THWAddr& hwAddr)
{
    // operator[] inserts an empty pointer for a new MAC; it is filled on the next line, so no null
    // entry stays in the map.
    std::unique_ptr<TDeviceItem>& item = Items_[hwAddr];
    if (!item)
        item = std::make_unique<TDeviceItem>(hwAddr);
    return *item;
}

TDeviceItem* TDeviceDict::TryGetValue(const THWAddr& hwAddr) const
{
    const auto it = Items_.find(hwAddr);
    return it == Items_.end() ? nullptr : it->second.get();
}

void TDeviceDict::LoadFromDatabase()
{
    TDatabase& db = Database();
    TSQLiteDB::TStatementScope statement(db, "SELECT * FROM DEVICE");
    // Names resolved once: a look-up by name compares every column name
    // without regard to case, which dominates a load of many rows.
    const int hwAddr = db.ColumnIndex("HWADDR"), emailed = db.ColumnIndex("EMAILED"), known = db.ColumnIndex("KNOWN"),
              info = db.ColumnIndex("INFO"), lastSeen = db.ColumnIndex("LAST_SEEN"),
              firstSeen = db.ColumnIndex("FIRST_SEEN");
    while (db.Step()) {
        // A row whose MAC does not read comes in as the zero-MAC item.
        TDeviceItem& item = GetOrAdd(db.ColumnHWAddr(hwAddr));
        item.Emailed = db.ColumnBool(emailed);
        item.Known = db.ColumnBool(known);
        item.Info = db.ColumnText(info);
        item.LastSeen = db.ColumnDateTime(lastSeen);
        item.FirstSeen = db.ColumnDateTime(firstSeen);
    }
}

TDeviceDict& DeviceList()
{
    return TProcessWide<TDeviceDict>::Get([] { return std::make_unique<TDeviceDict>(); });
}

void ReleaseDeviceList()
{
    TProcessWide<TDeviceDict>::Release();
}

}
