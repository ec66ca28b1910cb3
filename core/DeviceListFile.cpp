/*
 * Converts the device store to and from list files, and the functions chain by their types. An
 * export goes from DeviceListRecords through DeviceListToXML or DeviceListToCSV to
 * WriteDeviceListFile. An import goes from ReadDeviceListFile through ParseDeviceListXML to
 * ImportDeviceList, which writes into both the store and the database. Times are written with a Z
 * but with no zone conversion, and TryISO8601ToDateTime reads that form back to the same value.
 * The XML reader acts on start tags as ReadXml streams them, keeps only candidate items, and puts
 * them in number order afterwards.
 */
#include "core/DeviceListFile.h"

#include "base/Clock.h"
#include "base/PrivateFile.h"
#include "base/ReplaceFile.h"
#include "core/Database.h"
#include "core/DeviceDict.h"
#include "core/XmlReader.h"
#include "reports/XMLText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Exactly Count digits at Pos, advancing it.
bool ReadDigits(std::string_view text, std::size_t& pos, int count, int& value)
{
    // Value is rebuilt from zero. On failure Pos stays at the offending character, and the partial
    // Value is discarded by every caller, since each returns false.
    value = 0;
    for (int i = 0; i < count; ++i, ++pos) {
        if (pos >= text.size() || !IsDigit(text[pos]))
            return false;
        value = value * 10 + (text[pos] - '0');
    }
    return true;
}

bool Eat(std::string_view text, std::size_t& pos, char c)
{
    // At the end of Text this returns false without moving Pos.
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

} // namespace

std::string DateTimeToISO8601(TDateTime value)
{
    const TDateTimeParts p = DecodeDateTime(value);
    char buffer[64];
    // The decoded parts are written as they are, followed by a literal Z. Because Z moves nothing
    // when read back, a round trip returns the same value.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", p.Year, p.Month, p.Day, p.Hour,
                  p.Minute, p.Second, p.MilliSecond);
    return buffer;
}

bool TryISO8601ToDateTime(std::string_view text, TDateTime& value)
{
    std::size_t pos = 0;
    TDateTimeParts p;
    // The date is mandatory. Year 0 is refused before IsValidDate sees it.
    if (!ReadDigits(text, pos, 4, p.Year) || !Eat(text, pos, '-') || !ReadDigits(text, pos, 2, p.Month) ||
        !Eat(text, pos, '-') || !ReadDigits(text, pos, 2, p.Day) || p.Year < 1 || !IsValidDate(p.Year, p.Month, p.Day))
        return false;
    int offsetMinutes = 0;
    // Without T the date must be the whole text, so a Z or an offset after a bare date is refused
    // by the end check.
    if (Eat(text, pos, 'T')) {
        if (!ReadDigits(text, pos, 2, p.Hour) || !Eat(text, pos, ':') || !ReadDigits(text, pos, 2, p.Minute))
            return false;
        if (Eat(text, pos, ':')) {
            if (!ReadDigits(text, pos, 2, p.Second))
                return false;
            // A comma is accepted as the decimal sign as well as a point.
            if (Eat(text, pos, '.') || Eat(text, pos, ',')) {
                // Milliseconds from the first three digits; further ones are dropped.
                int digits = 0;
                int msec = 0;
                while (pos < text.size() && IsDigit(text[pos])) {
                    if (digits < 3)
                        msec = msec * 10 + (text[pos] - '0');
                    ++digits;
                    ++pos;
                }
                // A separator with nothing after it, as in 12:00:00., is refused.
                if (digits == 0)
                    return false;
                // Pads to milliseconds: .5 reads the digit 5 and becomes 500, and .05 becomes 50.
                for (int i = digits; i < 3; ++i)
                    msec *= 10;
                p.MilliSecond = msec;
            }
        }
        // The ranges are checked only once every time digit has been read, so a second of 60 is
        // refused.
        if (p.Hour > 23 || p.Minute > 59 || p.Second > 59)
            return false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            const int sign = text[pos++] == '-' ? -1 : 1;
            int hours = 0;
            int minutes = 0;
            if (!ReadDigits(text, pos, 2, hours))
                return false;
            // After +hh the minutes are optional. When anything follows, an optional colon and
            // exactly two digits must come: +0530 and +05:30 both give 330 minutes, and +05:3
            // fails.
            if (pos < text.size()) {
                Eat(text, pos, ':');
                if (!ReadDigits(text, pos, 2, minutes))
                    return false;
            }
            if (hours > 23 || minutes > 59)
                return false;
            // The sign covers both parts, so -05:30 gives -330.
            offsetMinutes = sign * (hours * 60 + minutes);
        } else {
            // With no offset the Z is optional; anything else left over fails the end check.
            Eat(text, pos, 'Z');
        }
    }
    if (pos != text.size())
        return false;
    // The offset in minutes becomes days, at 1440 per day. For example, 10:00+02:00 subtracts
    // 120/1440 of a day and gives 08:00, while a negative offset adds.
    value = EncodeDateTime(p) - offsetMinutes / 1440.0;
    return true;
}

std::vector<TDeviceListRecord> DeviceListRecords(const TDeviceDict& store)
{
    std::vector<TDeviceListRecord> records;
    // One allocation holds all the records. Their order follows the store's hash map, not MAC or
    // time.
    records.reserve(store.Count());
    for (const auto& [mac, item] : store)
        records.push_back({item->HWAddr, item->Known, item->Info, item->FirstSeen, item->LastSeen});
    return records;
}

// ---- XML writing --------------------------------------------------------------

namespace {

void AppendAttribute(std::string& out, const char* name, std::string_view value)
{
    std::string buffer;
    value = XMLCharacterData(value, buffer);
    out += ' ';
    out += name;
    out += "=\"";
    // Characters with a special meaning in a double-quoted attribute become entity references;
    // every other byte is copied as it is.
    for (char c : value) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // Written as references: a parser turns literal ones into blanks.
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
    out += '"';
}

} // namespace

std::string DeviceListToXML(const std::vector<TDeviceListRecord>& records)
{
    // Line ends are CR LF throughout. Count matters on reading, because ParseDeviceListXML keeps
    // only items numbered below it.
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<CONFIG>\r\n  <Cache";
    AppendAttribute(out, "Count", std::to_string(records.size()));
    out += ">\r\n";
    for (std::size_t i = 0; i < records.size(); ++i) {
        const TDeviceListRecord& r = records[i];
        // Elements are named by position, from Item0 upward, which the reader's ItemN rule
        // accepts. The device's identity is in the HWAddr attribute, not in the name.
        out += "    <Item" + std::to_string(i);
        // The reader compares Known with True ignoring case, so anything else reads as false.
        AppendAttribute(out, "Known", r.Known ? "True" : "False");
        AppendAttribute(out, "HWAddr", MACToHex(r.HWAddr));
        AppendAttribute(out, "Comment", r.Comment);
        AppendAttribute(out, "FirstSeen", DateTimeToISO8601(r.FirstSeen));
        AppendAttribute(out, "LastSeen", DateTimeToISO8601(r.LastSeen));
        out += "/>\r\n";
    }
    out += "  </Cache>\r\n</CONFIG>\r\n";
    return out;
}

// ---- CSV writing --------------------------------------------------------------

std::string CSVField(std::string_view text)
{
    // For example, " a" and "a," are quoted, while "a b" is not.
    const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                       (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.back() == ' ' ||
                                          text.back() == '\t'));
    if (!quote)
        return std::string(text);
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            out += "\"\"";
        } else if (c == '\r' || c == '\n') {
            out += "\r\n";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string DeviceListToCSV(const std::vector<TDeviceListRecord>& records, const TCSVTexts& texts)
{
    // Every field goes through CSVField, so the titles are quoted just like the data.
    auto row = [](std::string& out, const std::vector<std::string>& fields) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0)
                out += ',';
            out += CSVField(fields[i]);
        }
        out += "\r\n";
    };
    auto when = [&texts](TDateTime value) {
        std::string text = texts.DateText(value);
        // Midnight shows as the date alone.
        const TDateTimeParts p = DecodeDateTime(value);
        // The check uses the decoded parts, so a time of 00:00:00.001 still prints a time.
        if (p.Hour != 0 || p.Minute != 0 || p.Second != 0 || p.MilliSecond != 0)
            text += ' ' + texts.TimeText(value);
        return text;
    };
    std::string out;
    row(out, texts.Titles);
    for (const TDeviceListRecord& r : records)
        row(out, {r.Known ? "True" : "False", MACToHex(r.HWAddr), r.Comment, when(r.FirstSeen), when(r.LastSeen)});
    return out;
}

// ---- XML reading ----------------------------------------------------------------

namespace {

// A decimal integer with an optional sign; nullopt when it is not one.
std::optional<long long> ReadInteger(std::string_view text)
{
    // An empty text, or a sign alone, reads as no number.
    std::size_t pos = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        pos = 1;
    }
    if (pos == text.size())
        return std::nullopt;
    long long value = 0;
    for (; pos < text.size(); ++pos) {
        // Checking value > 0x7FFFFFFF before each multiply keeps long long from overflowing. Only
        // magnitudes up to 2147483647 pass, so the lowest result is -2147483647.
        if (!IsDigit(text[pos]) || value > 0x7FFFFFFF)
            return std::nullopt;
        value = value * 10 + (text[pos] - '0');
    }
    if (value > 0x7FFFFFFF)
        return std::nullopt;
    return negative ? -value : value;
}

// The number N of an element named ItemN written as the writer writes it.
std::optional<long long> ItemNumber(std::string_view name)
{
    // Name must be Item followed by 1 to 10 digits, with no leading zero except Item0 itself.
    // Item07 and a bare Item are refused, and ReadInteger then rejects any number above
    // 2147483647.
    if (name.substr(0, 4) != "Item" || name.size() < 5 || name.size() > 14 || (name[4] == '0' && name.size() > 5))
        return std::nullopt;
    for (char c : name.substr(4))
        if (!IsDigit(c))
            return std::nullopt;
    return ReadInteger(name.substr(4));
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b)
{
    // Case is folded for ASCII letters only. The four-iterator form also requires equal lengths,
    // so True matches true but not Truey.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
        return up(x) == up(y);
    });
}

// The record of one item element; nullopt when its hardware address does not
// read or is the all-zero address.
std::optional<TDeviceListRecord> ReadItem(TXmlAttributes attributes, const TLocaleDateReader& localeDate)
{
    // A missing attribute reads as empty text, which every check below treats like a bad value.
    auto attribute = [attributes](std::string_view name) {
        const std::string* value = FindAttribute(attributes, name);
        return value ? std::string_view(*value) : std::string_view();
    };
    TDeviceListRecord record;
    if (!TryStrToMAC(attribute("HWAddr"), record.HWAddr) || record.HWAddr == EmptyHWAddr)
        return std::nullopt;
    record.Known = EqualsIgnoreCase(attribute("Known"), "True");
    record.Comment = attribute("Comment");
    const std::string_view first = attribute("FirstSeen");
    const std::string_view last = attribute("LastSeen");
    // An empty LocaleDate counts as failing. Now is called separately for each time, so two
    // fallback times can differ slightly.
    if (!TryISO8601ToDateTime(first, record.FirstSeen) || !TryISO8601ToDateTime(last, record.LastSeen)) {
        if (!localeDate || !localeDate(first, record.FirstSeen))
            record.FirstSeen = Now();
        if (!localeDate || !localeDate(last, record.LastSeen))
            record.LastSeen = Now();
    }
    return record;
}

} // namespace

std::vector<TDeviceListRecord> ParseDeviceListXML(std::string_view text, const TLocaleDateReader& localeDate)
{
    // The same limit as ReadDeviceListFile applies to text that came from elsewhere.
    if (text.size() > MaxDeviceListFileSize)
        throw EDeviceListFile("The file is too large");

    // Items are taken as the reader meets them, and only what can become a
    // record is kept: elements that are no item of the first Cache under
    // CONFIG cost nothing once read.
    bool rootIsConfig = false;
    bool cacheSeen = false;
    bool inCache = false; // the open child of the root is that Cache
    long long count = 0;
    // Per item numbered below Count: its number and its place among them.
    std::vector<std::uint64_t> numbered;
    // The items that read as records, with their place (a deque grows without copying).
    std::deque<std::pair<std::uint32_t, TDeviceListRecord>> read;
    const auto onStartTag = [&](std::size_t depth, std::string_view name, TXmlAttributes attributes) {
        if (depth == 0) {
            // Only the root's name is checked. A root other than CONFIG yields no records rather
            // than an error.
            rootIsConfig = name == "CONFIG";
        } else if (depth == 1) {
            // Each depth-1 tag resets inCache. A second Cache, or any other child of the root,
            // therefore ends the window, and only the first Cache's items count.
            inCache = rootIsConfig && !cacheSeen && name == "Cache";
            if (inCache) {
                cacheSeen = true;
                const std::string* countText = FindAttribute(attributes, "Count");
                // A missing or unreadable Count gives 0, and so no records; a negative Count has
                // the same effect.
                count = countText ? ReadInteger(*countText).value_or(0) : 0;
            }
        } else if (depth == 2 && inCache) {
            const auto number = ItemNumber(name);
            // Elements not named ItemN, and items numbered at or beyond Count, are dropped here.
            if (!number || *number >= count)
                return;
            // Numbers are below 2^31 and a file of at most 64 MB has fewer items than 2^32.
            const auto place = static_cast<std::uint32_t>(numbered.size());
            // The number goes in the high 32 bits and the place in the low ones. Sorting this one
            // array then orders by number and, among equal numbers, by document order.
            numbered.push_back(static_cast<std::uint64_t>(*number) << 32 | place);
            // The place is recorded even when ReadItem fails. A later valid element with the same
            // number therefore cannot stand in for an earlier one that did not read.
            if (auto record = ReadItem(attributes, localeDate))
                read.emplace_back(place, std::move(*record));
        }
    };
    try {
        ReadXml(text, onStartTag);
    } catch (const EXmlSyntax& e) {
        // Syntax errors come out under the same message as EDeviceListFile, so callers catch one
        // type.
        throw EDeviceListFile(e.what());
    }

    // The first element of each number, in number order: an item that is not
    // there, or does not read, yields no record.
    std::sort(numbered.begin(), numbered.end());
    std::vector<std::uint32_t> chosen;
    for (std::size_t i = 0; i < numbered.size(); ++i) {
        // For example, Item1 at place 0, Item0 at place 1 and Item1 at place 2 sort as (0,1),
        // (1,0), (1,2). That chooses places 1 then 0 and drops place 2.
        if (i > 0 && numbered[i] >> 32 == numbered[i - 1] >> 32)
            continue;
        const auto place = static_cast<std::uint32_t>(numbered[i] & 0xFFFFFFFFu);
        // read is in ascending place order because places are handed out in order. A binary search
        // therefore finds the record, or shows that the chosen element did not read.
        const auto it = std::lower_bound(read.begin(), read.end(), place,
                                         [](const auto& entry, std::uint32_t p) { return entry.first < p; });
        if (it != read.end() && it->first == place)
            chosen.push_back(static_cast<std::uint32_t>(it - read.begin()));
    }
    // Drops the sort array before the records are built.
    numbered = {};
    std::vector<TDeviceListRecord> records;
    records.reserve(chosen.size());
    for (const std::uint32_t index : chosen)
        records.push_back(std::move(read[index].second));
    return records;
}

// ---- files --------------------------------------------------------------------

std::string ReadDeviceListFile(const std::string& fileName)
{
    TFileDescriptor file;
    try {
        // A throw from OpenRegularFile and an empty descriptor both end as EDeviceListFile naming
        // the file.
        file = OpenRegularFile(fileName);
    } catch (const std::exception& e) {
        throw EDeviceListFile("Cannot open file: " + fileName + ": " + e.what());
    }
    if (!file)
        throw EDeviceListFile("Cannot open file: " + fileName);
    struct stat st {};
    if (::fstat(file.Get(), &st) != 0)
        throw EDeviceListFile("Cannot read file: " + fileName);
    // The size is checked before allocating, so an oversized file costs no memory.
    if (static_cast<unsigned long long>(st.st_size) > MaxDeviceListFileSize)
        throw EDeviceListFile("The file is too large: " + fileName);
    // One byte more than the size, to see a file that grew meanwhile.
    std::string content(static_cast<std::size_t>(st.st_size) + 1, '\0');
    try {
        content.resize(ReadFile(file, content.data(), content.size()));
    } catch (const std::exception&) {
        throw EDeviceListFile("Cannot read file: " + fileName);
    }
    // More bytes than st_size means the file grew after fstat. For example, size 100 with a buffer
    // of 101 that fills is refused rather than returned cut short.
    if (content.size() > static_cast<std::size_t>(st.st_size))
        throw EDeviceListFile("Cannot read file: " + fileName);
    return content;
}

void WriteDeviceListFile(const std::string& fileName, std::string_view content)
{
    // The umask applies, as to any file the user saves.
    if (ReplaceFile(fileName, content, 0666, false) != 0)
        throw EDeviceListFile("Cannot create file: " + fileName);
}

void ImportDeviceList(const std::vector<TDeviceListRecord>& records, TDeviceDict& store, TDatabase& db)
{
    // What each touched device was before (nullopt: added by the import).
    std::vector<std::pair<THWAddr, std::optional<TDeviceItem>>> before;
    try {
        // SaveDevice writes inside this transaction, so nothing reaches the file before Commit.
        TSQLiteDB::TTransactionScope transaction(db);
        for (const TDeviceListRecord& record : records) {
            TDeviceItem* existing = store.TryGetValue(record.HWAddr);
            // A snapshot is taken once per record, before the change. A MAC listed twice therefore
            // gets two entries: its original state and its state after its first record.
            before.emplace_back(record.HWAddr, existing ? std::optional<TDeviceItem>(*existing) : std::nullopt);
            // Existing items are changed in place, so references to them stay valid. Emailed keeps
            // its value, because the file has no such field.
            TDeviceItem& item = existing ? *existing : store.GetOrAdd(record.HWAddr);
            item.Known = record.Known;
            item.Info = record.Comment;
            item.FirstSeen = record.FirstSeen;
            item.LastSeen = record.LastSeen;
            db.SaveDevice(item);
        }
        // Commit sits inside the try, so a failed commit also restores the store.
        transaction.Commit();
    } catch (...) {
        // Newest first, so a device listed twice gets its original values back.
        for (auto it = before.rbegin(); it != before.rend(); ++it) {
            // For a new MAC A listed twice, the entries are (A, none) and (A, first values). The
            // reverse walk first puts back the first values and then removes A.
            if (!it->second)
                store.Remove(it->first);
            else if (TDeviceItem* item = store.TryGetValue(it->first))
                *item = *it->second;
        }
        // The original exception goes on unchanged.
        throw;
    }
}

}
