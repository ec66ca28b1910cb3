/*
 * Writes JSON incrementally, tracking open objects and arrays on a stack of TContainer entries.
 * Items are written without a trailing line break. BeginItem puts ",\r\n" before every item but
 * the first of its container, and Close starts its bracket on a new line, so no comma follows a
 * last item. Indentation equals the stack depth when the line starts.
 */
#include "reports/JsonWriter.h"

#include "reports/IntegerText.h"
#include "reports/Utf8Text.h"

#include <charconv>
#include <stdexcept>

namespace corvane {

TJsonWriter::TJsonWriter(std::ostream& stream)
    : TStreamWriter(stream, TEncoding::UTF8())
{
}

TJsonWriter::~TJsonWriter()
{
    // Exceptions must not leave a destructor, so any failure while closing is swallowed.
    try {
        CloseAll();
    } catch (...) {
        // The stream keeps its error state for the caller to see.
    }
}

void TJsonWriter::BeginItem()
{
    if (Containers_.empty())
        return;
    TContainer& innermost = Containers_.back();
    if (innermost.First)
        innermost.First = false;
    else
        Write(",\r\n");
}

void TJsonWriter::StartLine()
{
    Line_.assign(Containers_.size(), ' ');
}

void TJsonWriter::Open(std::string_view name, bool isArray)
{
    BeginItem();
    StartLine();
    if (!name.empty()) {
        AppendJsonString(Line_, name);
        Line_ += ": ";
    }
    Line_ += isArray ? '[' : '{';
    WriteLn(Line_);
    // Pushed after the line is written, so the opening line is indented at the parent's depth and
    // its items one blank deeper.
    Containers_.push_back({true, isArray});
}

void TJsonWriter::OpenObject(std::string_view name)
{
    Open(name, false);
}

void TJsonWriter::OpenArray(std::string_view name)
{
    if (!Containers_.empty() && Containers_.back().IsArray)
        throw std::logic_error("Arrays can only contain objects");
    Open(name, true);
}

void TJsonWriter::Close()
{
    if (Containers_.empty())
        throw std::logic_error("No open array or object to close");
    const bool isArray = Containers_.back().IsArray;
    // Popped before indenting, so the closing bracket lines up with its opening line.
    Containers_.pop_back();
    Line_ = "\r\n";
    Line_.append(Containers_.size(), ' ');
    Line_ += isArray ? ']' : '}';
    Write(Line_);
}

void TJsonWriter::CloseAll()
{
    while (!Containers_.empty())
        Close();
}

void TJsonWriter::WriteValue(std::string_view name, std::string_view value)
{
    WriteMember(name, value, true);
}

void TJsonWriter::WriteString(std::string_view name, std::string_view value)
{
    WriteMember(name, value, false);
}

void TJsonWriter::WriteMember(std::string_view name, std::string_view value, bool integerAsNumber)
{
    if (Containers_.empty())
        throw std::logic_error("No open container to write a value.");
    if (Containers_.back().IsArray)
        throw std::logic_error("Values can only be written within an object.");
    BeginItem();
    StartLine();
    AppendJsonString(Line_, name);
    Line_ += ": ";
    // 24 bytes hold the longest 64-bit text, "-9223372036854775808" with 20 characters. Converted
    // starts as an error, so a non-integer text, or any text when IntegerAsNumber is false, takes
    // the string path.
    char digits[24];
    std::to_chars_result converted{digits, std::errc::invalid_argument};
    if (integerAsNumber) {
        // The signed parse is tried first; the unsigned one adds 2^63 up to 2^64-1. Rewriting the
        // parsed value normalizes the text: " 007" becomes 7 and "+5" becomes 5.
        if (const auto signedValue = TextToInt64(value))
            converted = std::to_chars(digits, digits + sizeof digits, *signedValue);
        else if (const auto unsignedValue = TextToUInt64(value))
            converted = std::to_chars(digits, digits + sizeof digits, *unsignedValue);
    }
    if (converted.ec == std::errc())
        Line_.append(digits, converted.ptr);
    else
        AppendJsonString(Line_, value);
    Write(Line_);
}

void AppendJsonString(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    out += '"';
    std::size_t start = 0;
    const auto flush = [&](std::size_t end) { utf8::AppendValid(out, text.substr(start, end - start)); };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes of 0x80 and above count as ordinary here and stay in the run, which AppendValid
        // checks as UTF-8 when it is flushed.
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        flush(i);
        start = i + 1;
        out += '\\';
        switch (c) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '\b': out += 'b'; break;
        case '\f': out += 'f'; break;
        case '\n': out += 'n'; break;
        case '\r': out += 'r'; break;
        case '\t': out += 't'; break;
        default:
            out += "u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    flush(text.size());
    out += '"';
}

}
