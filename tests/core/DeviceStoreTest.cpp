/*
 * Tests the in-memory device list against the DEVICE table. GetOrAdd creates an item once, stamped
 * with the fixed clock, and returns the same object after that. LoadFromDatabase overwrites
 * existing items in place, field by field. Remove and DeleteDevice each touch only their own side,
 * memory or table. A list dropped by ReleaseDeviceList is rebuilt from the table, and an item the
 * list still holds is written back after a purge with its stored first-seen time.
 */
#include "core/DeviceDict.h"

#include "base/Clock.h"
#include "core/Database.h"
#include "tests/core/StorageTestSupport.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

TEST_F(TStorageTest, GetOrAddCreatesOnceAndLeavesTheItemAlone)
{
    // A fixed clock makes FirstSeen and LastSeen of a new item equal to a known value.
    TFixedClock clock(EncodeDateTime(2024, 3, 5, 7, 8, 9));
    const THWAddr mac = Mac("00:1A:2B:3C:4D:5E");
    EXPECT_EQ(DeviceList().TryGetValue(mac), nullptr);

    TDeviceItem& item = DeviceList().GetOrAdd(mac);
    EXPECT_EQ(item.HWAddr, mac);
    EXPECT_EQ(item.FirstSeen, clock.Get());
    EXPECT_EQ(item.LastSeen, clock.Get());
    EXPECT_EQ(item.Info, "");
    EXPECT_FALSE(item.Known);
    EXPECT_FALSE(item.Emailed);

    item.Info = "printer";
    // Sixty seconds later a second GetOrAdd must return the same object, with FirstSeen and Info
    // untouched.
    clock.AdvanceSeconds(60);
    TDeviceItem& again = DeviceList().GetOrAdd(mac);
    EXPECT_EQ(&again, &item);
    EXPECT_EQ(again.FirstSeen, EncodeDateTime(2024, 3, 5, 7, 8, 9));
    EXPECT_EQ(again.Info, "printer");
    EXPECT_EQ(DeviceList().Count(), 1u);
    EXPECT_EQ(DeviceList().TryGetValue(mac), &item);

    // Only in memory until someone saves it.
    EXPECT_EQ(Value(Database(), "SELECT COUNT(*) FROM DEVICE"), "0");
}

TEST_F(TStorageTest, LoadingOverwritesItemsFieldByFieldWithTheStoredValues)
{
    TDatabase& db = OpenAt("store.DB");
    // Loading an empty table must neither throw nor create items.
    EXPECT_NO_THROW(DeviceList().LoadFromDatabase());
    EXPECT_EQ(DeviceList().Count(), 0u);

    db.Exec("INSERT INTO DEVICE (HWADDR, KNOWN, EMAILED, INFO, LAST_SEEN, FIRST_SEEN) VALUES "
            "('00:1A:2B:00:00:01', 1, 0, 'printer', '2024-03-06 10:00:00', '2024-03-01 08:00:00'), "
            "('00:1A:2B:00:00:02', 0, 1, '', '2024-03-07', 'yesterday'), "
            "('not a mac', 0, 0, 'first bad', '2024-01-01 00:00:00', '2024-01-01 00:00:00'), "
            "('00-1a-2b-00-00-0', 1, 1, 'second bad', '2024-02-02 00:00:00', '2024-02-02 00:00:00')");

    TFixedClock clock(EncodeDateTime(2024, 3, 10, 12, 0, 0));
    // This item exists before the load. After the load it must still be the same object, with the
    // stored Info replacing the in-memory one.
    TDeviceItem& existing = DeviceList().GetOrAdd(Mac("00:1A:2B:00:00:01"));
    existing.Info = "changed in memory";
    DeviceList().LoadFromDatabase();

    // Four rows give three items, because both malformed keys fall on the zero MAC.
    ASSERT_EQ(DeviceList().Count(), 3u);
    EXPECT_EQ(DeviceList().TryGetValue(Mac("00:1A:2B:00:00:01")), &existing);
    EXPECT_EQ(existing.Info, "printer");
    EXPECT_TRUE(existing.Known);
    EXPECT_FALSE(existing.Emailed);
    EXPECT_EQ(existing.LastSeen, EncodeDateTime(2024, 3, 6, 10, 0, 0));
    EXPECT_EQ(existing.FirstSeen, EncodeDateTime(2024, 3, 1, 8, 0, 0));

    const TDeviceItem* second = DeviceList().TryGetValue(Mac("00:1A:2B:00:00:02"));
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->Emailed);
    // A date with no time reads as midnight of that day. The text "yesterday" is not a date and
    // leaves 0.
    EXPECT_EQ(second->LastSeen, EncodeDate(2024, 3, 7));
    EXPECT_EQ(second->FirstSeen, 0); // not a date

    // Rows whose key is not a MAC end in one item under the zero MAC (the
    // table's order decides which row wins).
    const TDeviceItem* bad = DeviceList().TryGetValue(THWAddr{});
    ASSERT_NE(bad, nullptr);
    // Neither valid key contains '-' or starts with 'n', so the query sees only the two bad rows
    // and returns the later one by rowid.
    EXPECT_EQ(bad->Info, Value(db, "SELECT INFO FROM DEVICE WHERE HWADDR LIKE '%-%' OR HWADDR LIKE 'n%' "
                                   "ORDER BY rowid DESC LIMIT 1"));
}

TEST_F(TStorageTest, RemovingAnItemLeavesItsRowUntilTheDeviceIsDeleted)
{
    TDatabase& db = OpenAt("remove.DB");
    const THWAddr mac = Mac("00:1A:2B:3C:4D:5E");
    db.SaveDevice(DeviceList().GetOrAdd(mac));

    // The first Remove finds the item; the second finds nothing and returns false. The saved row
    // stays in the table either way.
    EXPECT_TRUE(DeviceList().Remove(mac));
    EXPECT_FALSE(DeviceList().Remove(mac));
    EXPECT_FALSE(DeviceList().ContainsKey(mac));
    EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM DEVICE"), "1");
    db.DeleteDevice(mac);
    EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM DEVICE"), "0");
}

TEST_F(TStorageTest, APurgedDeviceStaysListedAndIsWrittenBackWithItsFirstSeen)
{
    TFixedClock clock(EncodeDateTime(2023, 5, 1, 9, 0, 0));
    TDatabase& db = OpenAt("purged.DB");
    const THWAddr mac = Mac("00:1A:2B:3C:4D:5E");
    // Saved while the clock reads 2023-05-01 09:00:00, so that becomes the stored FIRST_SEEN.
    db.SaveDevice(DeviceList().GetOrAdd(mac));
    // Drops the in-memory list, so the item checked below comes from the load on the next line.
    ReleaseDeviceList();

    clock.Set(EncodeDateTime(2024, 3, 5, 9, 0, 0));
    DeviceList().LoadFromDatabase();
    // Purge(0) empties the table, yet the list keeps the loaded item.
    db.Purge(0);
    EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM DEVICE"), "0");
    ASSERT_TRUE(DeviceList().ContainsKey(mac));

    TDeviceItem& item = DeviceList().GetOrAdd(mac);
    item.LastSeen = Now();
    // Saving again writes the new LAST_SEEN together with the FIRST_SEEN that was kept from the
    // purged row.
    db.SaveDevice(item);
    EXPECT_EQ(Rows(db, "SELECT LAST_SEEN, FIRST_SEEN FROM DEVICE"),
              std::vector<std::string>{"2024-03-05 09:00:00|2023-05-01 09:00:00"});
}

}
