#include "core/DeviceListFile.h"

#include "base/Clock.h"
#include "base/Unicode.h"
#include "core/Database.h"
#include "core/DeviceDict.h"
#include "reports/XMLText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <utility>

namespace corvane {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Exactly Count digits at Pos, advancing it.
bool ReadDigits(std::string_view text, std::size_t& pos, int count, int& value)
{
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
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", p.Year, p.Month, p.Day, p.Hour,
                  p.Minute, p.Second, p.MilliSecond);
    return buffer;
}

bool TryISO8601ToDateTime(std::string_view text, TDateTime& value)
{
    std::size_t pos = 0;
    TDateTimeParts p;
    if (!ReadDigits(text, pos, 4, p.Year) || !Eat(text, pos, '-') || !ReadDigits(text, pos, 2, p.Month) ||
        !Eat(text, pos, '-') || !ReadDigits(text, pos, 2, p.Day) || p.Year < 1 || !IsValidDate(p.Year, p.Month, p.Day))
        return false;
    int offsetMinutes = 0;
    if (Eat(text, pos, 'T')) {
        if (!ReadDigits(text, pos, 2, p.Hour) || !Eat(text, pos, ':') || !ReadDigits(text, pos, 2, p.Minute))
            return false;
        if (Eat(text, pos, ':')) {
            if (!ReadDigits(text, pos, 2, p.Second))
                return false;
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
                if (digits == 0)
                    return false;
                for (int i = digits; i < 3; ++i)
                    msec *= 10;
                p.MilliSecond = msec;
            }
        }
        if (p.Hour > 23 || p.Minute > 59 || p.Second > 59)
            return false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            const int sign = text[pos++] == '-' ? -1 : 1;
            int hours = 0;
            int minutes = 0;
            if (!ReadDigits(text, pos, 2, hours))
                return false;
            if (pos < text.size()) {
                Eat(text, pos, ':');
                if (!ReadDigits(text, pos, 2, minutes))
                    return false;
            }
            if (hours > 23 || minutes > 59)
                return false;
            offsetMinutes = sign * (hours * 60 + minutes);
        } else {
            Eat(text, pos, 'Z');
        }
    }
    if (pos != text.size())
        return false;
    value = EncodeDateTime(p) - offsetMinutes / 1440.0;
    return true;
}

std::vector<TDeviceListRecord> DeviceListRecords(const TDeviceDict& store)
{
    std::vector<TDeviceListRecord> records;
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
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<CONFIG>\r\n  <Cache";
    AppendAttribute(out, "Count", std::to_string(records.size()));
    out += ">\r\n";
    for (std::size_t i = 0; i < records.size(); ++i) {
        const TDeviceListRecord& r = records[i];
        out += "    <Item" + std::to_string(i);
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

constexpr std::size_t MaxDepth = 64;
constexpr std::size_t MaxAttributes = 64;

struct TAttribute {
    std::string_view Name;
    std::string Value;
};
using TAttributes = std::span<const TAttribute>;

const std::string* FindAttribute(TAttributes attributes, std::string_view name)
{
    for (const TAttribute& a : attributes)
        if (a.Name == name)
            return &a.Value;
    return nullptr;
}

// A small, strict reader of the XML this file form needs: elements,
// attributes, character data, comments, CDATA sections and processing
// instructions. No document type declarations, so no entity expansion. It
// streams: each start tag goes to the caller with its depth and attributes and
// is then forgotten, so that whatever a file holds, reading it takes memory
// for the names of the open elements and one element's attributes only.
class TXmlReader {
public:
    // Depth 0 is the root element.
    using TStartTag = std::function<void(std::size_t depth, std::string_view name, TAttributes attributes)>;

    explicit TXmlReader(std::string_view text) : Text_(text) {}

    void Parse(const TStartTag& onStartTag)
    {
        if (Text_.substr(0, 3) == "\xEF\xBB\xBF")
            Pos_ = 3;
        // XML 1.0 allows neither invalid UTF-8 nor control characters other
        // than tab, CR and LF anywhere, written literally.
        if (const std::size_t bad = FindNonXMLCharacter(Text_.substr(Pos_)); bad != std::string_view::npos) {
            Pos_ += bad;
            Fail("invalid UTF-8 or a character XML does not allow");
        }
        SkipMisc();
        if (AtEnd() || Text_[Pos_] != '<')
            Fail("no root element");
        ParseElements(onStartTag);
        SkipMisc();
        if (!AtEnd())
            Fail("text after the root element");
    }

private:
    [[noreturn]] void Fail(const std::string& what) const
    {
        const long line = 1 + std::count(Text_.begin(), Text_.begin() + std::min(Pos_, Text_.size()), '\n');
        throw EDeviceListFile("Invalid XML at line " + std::to_string(line) + ": " + what);
    }

    bool AtEnd() const { return Pos_ >= Text_.size(); }
    bool LookingAt(std::string_view s) const { return Text_.substr(Pos_, s.size()) == s; }
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    void SkipSpace()
    {
        while (!AtEnd() && IsSpace(Text_[Pos_]))
            ++Pos_;
    }
    // Moves past the next Terminator; fails when there is none.
    void SkipPast(std::string_view terminator, const char* what)
    {
        const std::size_t end = Text_.find(terminator, Pos_);
        if (end == std::string_view::npos)
            Fail(std::string("unterminated ") + what);
        Pos_ = end + terminator.size();
    }

    // Whitespace, comments and processing instructions (the declaration too).
    void SkipMisc()
    {
        for (;;) {
            SkipSpace();
            if (LookingAt("<!--"))
                SkipPast("-->", "comment");
            else if (LookingAt("<?"))
                SkipPast("?>", "processing instruction");
            else if (LookingAt("<!"))
                Fail("document type declarations are not supported");
            else
                return;
        }
    }

    static bool IsNameStart(unsigned char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
    }
    static bool IsNameChar(unsigned char c) { return IsNameStart(c) || IsDigit(static_cast<char>(c)) || c == '-' || c == '.'; }

    std::string_view ParseName()
    {
        const std::size_t start = Pos_;
        if (AtEnd() || !IsNameStart(static_cast<unsigned char>(Text_[Pos_])))
            Fail("name expected");
        while (!AtEnd() && IsNameChar(static_cast<unsigned char>(Text_[Pos_])))
            ++Pos_;
        return Text_.substr(start, Pos_ - start);
    }

    // A reference after '&', appended to Out.
    void ParseReference(std::string& out)
    {
        const std::size_t end = Text_.find(';', Pos_);
        if (end == std::string_view::npos || end - Pos_ > 12)
            Fail("bad reference");
        const std::string_view ref = Text_.substr(Pos_, end - Pos_);
        Pos_ = end + 1;
        static constexpr std::pair<std::string_view, char> Named[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto& [name, c] : Named)
            if (ref == name) {
                out += c;
                return;
            }
        if (ref.size() < 2 || ref[0] != '#')
            Fail("unknown entity &" + std::string(ref) + ";");
        const bool hex = ref[1] == 'x';
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        if (digits.empty())
            Fail("bad character reference");
        std::uint32_t value = 0;
        for (char c : digits) {
            int d;
            if (IsDigit(c))
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                Fail("bad character reference");
            value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
            if (value > 0x10FFFF)
                Fail("bad character reference");
        }
        const bool allowed = value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
                             (value >= 0xE000 && value <= 0xFFFD) || value >= 0x10000;
        if (!allowed)
            Fail("character reference to a character XML does not allow");
        out += CodePointsToUtf8(std::u32string(1, static_cast<char32_t>(value)));
    }

    void ParseAttributeValue(std::string& value)
    {
        if (AtEnd() || (Text_[Pos_] != '"' && Text_[Pos_] != '\''))
            Fail("attribute value expected");
        const char quote = Text_[Pos_++];
        value.clear();
        for (;;) {
            if (AtEnd())
                Fail("unterminated attribute value");
            const char c = Text_[Pos_++];
            if (c == quote)
                return;
            if (c == '<')
                Fail("'<' in an attribute value");
            if (c == '&') {
                ParseReference(value);
            } else if (c == '\r' || c == '\n' || c == '\t') {
                // Attribute-value normalisation: a literal line break (CR LF
                // counting as one) or tab reads as a blank.
                if (c == '\r' && !AtEnd() && Text_[Pos_] == '\n')
                    ++Pos_;
                value += ' ';
            } else {
                value += c;
            }
        }
    }

    // The attributes of the start tag at Pos_, up to and past its ">" or "/>";
    // true for an empty-element tag.
    bool ParseAttributes()
    {
        AttributeCount_ = 0;
        for (;;) {
            const std::size_t before = Pos_;
            SkipSpace();
            if (LookingAt("/>")) {
                Pos_ += 2;
                return true;
            }
            if (LookingAt(">")) {
                ++Pos_;
                return false;
            }
            if (Pos_ == before)
                Fail("blank expected before an attribute");
            const std::string_view name = ParseName();
            SkipSpace();
            if (!Eat(Text_, Pos_, '='))
                Fail("'=' expected");
            SkipSpace();
            if (FindAttribute(TAttributes(Attributes_.data(), AttributeCount_), name))
                Fail("attribute " + std::string(name) + " given twice");
            if (AttributeCount_ >= MaxAttributes)
                Fail("too many attributes");
            // The slots are reused from element to element, with their buffers.
            if (AttributeCount_ == Attributes_.size())
                Attributes_.emplace_back();
            TAttribute& attribute = Attributes_[AttributeCount_];
            attribute.Name = name;
            ParseAttributeValue(attribute.Value);
            ++AttributeCount_;
        }
    }

    void ParseElements(const TStartTag& onStartTag)
    {
        for (;;) {
            // At '<' of a start tag.
            ++Pos_;
            const std::string_view name = ParseName();
            const bool empty = ParseAttributes();
            onStartTag(Open_.size(), name, TAttributes(Attributes_.data(), AttributeCount_));
            if (!empty) {
                if (Open_.size() >= MaxDepth)
                    Fail("elements nested too deeply");
                Open_.push_back(name);
            }
            // Content up to the next start tag, or the end of the root.
            for (;;) {
                if (Open_.empty())
                    return;
                if (AtEnd())
                    Fail("unterminated element " + std::string(Open_.back()));
                if (LookingAt("</")) {
                    Pos_ += 2;
                    if (ParseName() != Open_.back())
                        Fail("end tag does not match " + std::string(Open_.back()));
                    SkipSpace();
                    if (!Eat(Text_, Pos_, '>'))
                        Fail("'>' expected");
                    Open_.pop_back();
                } else if (LookingAt("<!--")) {
                    SkipPast("-->", "comment");
                } else if (LookingAt("<![CDATA[")) {
                    SkipPast("]]>", "CDATA section");
                } else if (LookingAt("<?")) {
                    SkipPast("?>", "processing instruction");
                } else if (LookingAt("<!")) {
                    Fail("declaration inside an element");
                } else if (LookingAt("<")) {
                    break;
                } else if (Text_[Pos_] == '&') {
                    ++Pos_;
                    Ignored_.clear();
                    ParseReference(Ignored_);
                } else {
                    // Character data is skipped up to the next markup or reference.
                    Pos_ = std::min(Text_.find_first_of("<&", Pos_), Text_.size());
                }
            }
        }
    }

    std::string_view Text_;
    std::size_t Pos_ = 0;
    // Names of the open elements, innermost last (views into Text_).
    std::vector<std::string_view> Open_;
    std::vector<TAttribute> Attributes_;
    std::size_t AttributeCount_ = 0;
    std::string Ignored_;
};

// A decimal integer with an optional sign; nullopt when it is not one.
std::optional<long long> ReadInteger(std::string_view text)
{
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
    if (name.substr(0, 4) != "Item" || name.size() < 5 || name.size() > 14 || (name[4] == '0' && name.size() > 5))
        return std::nullopt;
    for (char c : name.substr(4))
        if (!IsDigit(c))
            return std::nullopt;
    return ReadInteger(name.substr(4));
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
        return up(x) == up(y);
    });
}

// The record of one item element; nullopt when its hardware address does not
// read or is the all-zero address.
std::optional<TDeviceListRecord> ReadItem(TAttributes attributes, const TLocaleDateReader& localeDate)
{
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
    TXmlReader(text).Parse([&](std::size_t depth, std::string_view name, TAttributes attributes) {
        if (depth == 0) {
            rootIsConfig = name == "CONFIG";
        } else if (depth == 1) {
            inCache = rootIsConfig && !cacheSeen && name == "Cache";
            if (inCache) {
                cacheSeen = true;
                const std::string* countText = FindAttribute(attributes, "Count");
                count = countText ? ReadInteger(*countText).value_or(0) : 0;
            }
        } else if (depth == 2 && inCache) {
            const auto number = ItemNumber(name);
            if (!number || *number >= count)
                return;
            // Numbers are below 2^31 and a file of at most 64 MB has fewer items than 2^32.
            const auto place = static_cast<std::uint32_t>(numbered.size());
            numbered.push_back(static_cast<std::uint64_t>(*number) << 32 | place);
            if (auto record = ReadItem(attributes, localeDate))
                read.emplace_back(place, std::move(*record));
        }
    });

    // The first element of each number, in number order: an item that is not
    // there, or does not read, yields no record.
    std::sort(numbered.begin(), numbered.end());
    std::vector<std::uint32_t> chosen;
    for (std::size_t i = 0; i < numbered.size(); ++i) {
        if (i > 0 && numbered[i] >> 32 == numbered[i - 1] >> 32)
            continue;
        const auto place = static_cast<std::uint32_t>(numbered[i] & 0xFFFFFFFFu);
        const auto it = std::lower_bound(read.begin(), read.end(), place,
                                         [](const auto& entry, std::uint32_t p) { return entry.first < p; });
        if (it != read.end() && it->first == place)
            chosen.push_back(static_cast<std::uint32_t>(it - read.begin()));
    }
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
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw EDeviceListFile("Cannot open file: " + fileName);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0)
        throw EDeviceListFile("Cannot read file: " + fileName);
    if (static_cast<unsigned long long>(size) > MaxDeviceListFileSize)
        throw EDeviceListFile("The file is too large: " + fileName);
    in.seekg(0);
    std::string content(static_cast<std::size_t>(size), '\0');
    if (!in.read(content.data(), size))
        throw EDeviceListFile("Cannot read file: " + fileName);
    return content;
}

void WriteDeviceListFile(const std::string& fileName, std::string_view content)
{
    // Written beside the target and renamed over it, so a failure leaves any
    // earlier file as it was.
    const std::string temporary = fileName + ".tmp";
    bool written = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out) {
            out.write(content.data(), static_cast<std::streamsize>(content.size()));
            out.close();
            written = !out.fail();
        }
    }
    std::error_code error;
    if (written)
        std::filesystem::rename(temporary, fileName, error);
    if (!written || error) {
        std::filesystem::remove(temporary, error);
        throw EDeviceListFile("Cannot create file: " + fileName);
    }
}

void ImportDeviceList(const std::vector<TDeviceListRecord>& records, TDeviceDict& store, TDatabase& db)
{
    // What each touched device was before (nullopt: added by the import).
    std::vector<std::pair<THWAddr, std::optional<TDeviceItem>>> before;
    try {
        TSQLiteDB::TTransactionScope transaction(db);
        for (const TDeviceListRecord& record : records) {
            TDeviceItem* existing = store.TryGetValue(record.HWAddr);
            before.emplace_back(record.HWAddr, existing ? std::optional<TDeviceItem>(*existing) : std::nullopt);
            TDeviceItem& item = existing ? *existing : store.GetOrAdd(record.HWAddr);
            item.Known = record.Known;
            item.Info = record.Comment;
            item.FirstSeen = record.FirstSeen;
            item.LastSeen = record.LastSeen;
            db.SaveDevice(item);
        }
        transaction.Commit();
    } catch (...) {
        // Newest first, so a device listed twice gets its original values back.
        for (auto it = before.rbegin(); it != before.rend(); ++it) {
            if (!it->second)
                store.Remove(it->first);
            else if (TDeviceItem* item = store.TryGetValue(it->first))
                *item = *it->second;
        }
        throw;
    }
}

}
