#pragma once
#include "base/SQLiteDB.h"
#include "core/SettingValue.h"
#include "net/HWAddr.h"
#include "net/IPAddr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace corvane {

class TDeviceItem;

// The program's persistent store: settings (CONFIG), every device ever seen
// (DEVICE), the approved MAC prefixes (PARTIAL) and the hourly record of which
// devices were present at which IP address (ACTIVITY). Used by the
// user-interface thread only.
//
// A file that cannot be used (anything but a regular file, a link included,
// not a database, made by a newer version, a schema that does not upgrade, a
// damaged page, an index that does not match its table, a file that cannot be
// written) is never written: Open then gives an empty database in memory that remembers
// why, so that the user can be told that nothing will be kept. A file found
// damaged later is left the same way: the failing operation raises, and from
// then on the database is an empty one in memory.
class TDatabase : public TSQLiteDB {
public:
    static constexpr int SchemaVersion = 3;
    static constexpr int BusyTimeoutMs = 60;

    TDatabase(TCreateKey key, const std::string& fileName) : TSQLiteDB(key, fileName) {}

    // Opens FileName (its folder and the file created when missing) with its
    // tables created or upgraded to SchemaVersion, or, when that fails, an
    // empty database in memory (FileName ":memory:"); either with the busy
    // time-out set. Throws only when not even the database in memory opens.
    static std::unique_ptr<TDatabase> Open(const std::string& fileName);

    // True when the file was left for memory: nothing written will outlive the process.
    bool IsFallback() const { return !FallbackReason_.empty(); }
    // The file that could not be used and why; empty unless IsFallback.
    const std::string& FallbackReason() const { return FallbackReason_; }

    // The stored value of Name read as the kind of Default; Default itself
    // when Name is not stored. An ordinal (whatever the width or kind of
    // Default) must be a whole number from Min to Max, both within the signed
    // 32-bit range; anything else raises ESettingValue, nothing wraps.
    TSettingValue ReadValue(std::string_view name, const TSettingValue& defaultValue,
                            std::int32_t min = INT32_MIN, std::int32_t max = INT32_MAX);
    // Stores Value under Name: text, an integer (true as -1, false as 0) or
    // a date-time text yyyy-mm-dd hh:nn:ss.
    void WriteValue(std::string_view name, const TSettingValue& value);

    // Deletes activity and devices older than the cut-off of Retention:
    // 0 = the first day of the previous month, 1 = 1 January of the previous
    // year, anything else keeps everything. Compacts the file when rows went.
    void Purge(std::uint8_t retention);
    // Inserts the device, or updates every column of its row but FIRST_SEEN.
    void SaveDevice(const TDeviceItem& item);
    // Deletes the device's row; its activity rows follow it.
    void DeleteDevice(const THWAddr& hwAddr);
    // Records the device (which must be saved already) as present at IP in the
    // current local hour; the first address seen in an hour is the one kept.
    void AddActivity(const THWAddr& hwAddr, const TIPAddr& ip);
    // A device found at IP: SaveDevice and AddActivity in one transaction, so
    // that it costs one commit (the journal's sync and the file's), not two,
    // and a failure of either leaves neither.
    void RecordSighting(const TDeviceItem& item, const TIPAddr& ip);

    // The MAC text with colons (00:1A:2B:3C:4D:5E) bound to the parameter Name.
    void BindHWAddr(std::string_view name, const THWAddr& hwAddr);
    // The named column read as a MAC; the zero MAC when it is not one.
    THWAddr ColumnHWAddr(std::string_view name) { return ColumnHWAddr(ColumnIndex(name)); }
    THWAddr ColumnHWAddr(int index);

protected:
    void InitSchema() override;
    void Failing(int code, const std::string& message) override;

private:
    std::string FallbackReason_;
    bool Watching_ = false; // a file in use, to be left when found damaged
};

// Where the process-wide database lives: "Corvane.DB" in the local application
// data's "Corvane" folder when such a file exists there, else in the roaming
// application data's "Quillon/Corvane" folder.
std::string DatabaseFileName();

// The process-wide database, opened at DatabaseFileName on the first call.
TDatabase& Database();
// Replaces the process-wide database with one opened on FileName (tests, tools).
void OpenDatabase(const std::string& fileName);
// Closes the process-wide database; the next Database() call opens it again.
void ReleaseDatabase();

}
