#pragma once
#include "base/DateTime.h"
#include "net/HWAddr.h"

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class TDatabase;
class TDeviceDict;

// Device list files: the XML form (written and read back) and the CSV form
// (written only) of the all-devices window's export and import.
//
// XML: root CONFIG, one element Cache with the attribute Count, one child per
// device named Item0, Item1 ... with the attributes Known, HWAddr, Comment,
// FirstSeen and LastSeen. Times are the stored local values written as
// yyyy-mm-ddThh:nn:ss.zzzZ and read back unchanged (no time-zone conversion).

class EDeviceListFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The five fields of one device in a list file.
struct TDeviceListRecord {
    THWAddr HWAddr;
    bool Known = false;
    std::string Comment;
    TDateTime FirstSeen = 0;
    TDateTime LastSeen = 0;
};

// Files larger than this are refused before they are read.
inline constexpr std::size_t MaxDeviceListFileSize = 64u * 1024 * 1024;

// yyyy-mm-ddThh:nn:ss.zzzZ of the value as it is.
std::string DateTimeToISO8601(TDateTime value);
// An ISO 8601 date-time in UTC terms: yyyy-mm-dd, optionally Thh:nn[:ss[.fff]]
// and Z or an offset (+hh, +hhmm, +hh:mm). A text with Z or without a zone
// comes back unchanged; one with an offset is moved by it.
bool TryISO8601ToDateTime(std::string_view text, TDateTime& value);

// The devices of the store, in its enumeration order.
std::vector<TDeviceListRecord> DeviceListRecords(const TDeviceDict& store);

std::string DeviceListToXML(const std::vector<TDeviceListRecord>& records);

// CSV texts that depend on the user's locale.
struct TCSVTexts {
    // "Known Device", "MAC address", "Comment", "First Seen", "Last Seen", translated.
    std::vector<std::string> Titles;
    // The short date and the long time of a value.
    std::function<std::string(TDateTime)> DateText;
    std::function<std::string(TDateTime)> TimeText;
};
// Title row and one row per device; "," between fields, CR LF after every row.
std::string DeviceListToCSV(const std::vector<TDeviceListRecord>& records, const TCSVTexts& texts);
// One CSV field: quoted (quotes doubled) when it holds a comma, a quote, CR or
// LF, or begins or ends with a blank or tab; line breaks become CR LF.
std::string CSVField(std::string_view text);

// Reads a date-time in the user's locale form; false when it does not read.
using TLocaleDateReader = std::function<bool(std::string_view text, TDateTime& value)>;

// The items 0 .. Count-1 of a device list file. Throws EDeviceListFile with
// the reason when the text is not well-formed XML 1.0 (see ReadXml). Memory
// beyond Text grows only with the items that are read: the file is read as a
// stream, not as a tree. Items whose
// hardware address does not read, or is the all-zero address, are skipped.
// Times that are not ISO 8601 are read with LocaleDate (both of an item when
// either fails), and become Now() when that fails as well.
std::vector<TDeviceListRecord> ParseDeviceListXML(std::string_view text, const TLocaleDateReader& localeDate);

// The whole file's bytes; EDeviceListFile when it cannot be read, is too
// large or is anything but a regular file (a link, a FIFO: see OpenRegularFile).
std::string ReadDeviceListFile(const std::string& fileName);
// Creates or replaces the file with Content, through a new temporary file
// beside it that is flushed to disk before it takes the file's place;
// EDeviceListFile("Cannot create file: <name>") on any failure, leaving no
// half-written file behind.
void WriteDeviceListFile(const std::string& fileName, std::string_view content);

// Stores every record in the store and the database in one transaction. On a
// failure the transaction is rolled back, the store gets back the values it
// had before, and the error is raised again.
void ImportDeviceList(const std::vector<TDeviceListRecord>& records, TDeviceDict& store, TDatabase& db);

}
