#pragma once
#include "base/DateTime.h"

#include <concepts>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace corvane {

// A stored settings value that does not read as the kind or range asked for.
class ESettingValue : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One settings value, of one of the three kinds the settings table holds:
// text, an ordinal (any integer or a Boolean, kept as a signed 32-bit integer
// as it is stored) or a date-time. The kind of a default passed to
// TDatabase::ReadValue chooses how the stored text is read back.
class TSettingValue {
public:
    enum class TKind { Text, Ordinal, DateTime };

    TSettingValue(std::string text) : Kind_(TKind::Text), Text_(std::move(text)) {}
    TSettingValue(const char* text) : Kind_(TKind::Text), Text_(text) {}
    // Booleans are stored as -1 (true) and 0 (false). A template, so that no
    // pointer or floating-point value turns into a Boolean unnoticed.
    template <std::same_as<bool> T>
    TSettingValue(T value) : Kind_(TKind::Ordinal), Ordinal_(value ? -1 : 0)
    {
    }
    // Any width of integer; the stored value is its signed 32-bit form.
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    TSettingValue(T value) : Kind_(TKind::Ordinal), Ordinal_(static_cast<std::int32_t>(value))
    {
    }
    // A date-time is a double: it must be named, so that no number becomes one by accident.
    TSettingValue(double) = delete;
    static TSettingValue FromDateTime(TDateTime value)
    {
        TSettingValue result{std::string()};
        result.Kind_ = TKind::DateTime;
        result.DateTime_ = value;
        return result;
    }

    TKind Kind() const { return Kind_; }
    // The value of its own kind; the others read as empty, 0, false and 0.
    const std::string& AsText() const { return Text_; }
    std::int32_t AsInt() const { return Ordinal_; }
    // Any non-zero ordinal is true.
    bool AsBool() const { return Ordinal_ != 0; }
    TDateTime AsDateTime() const { return DateTime_; }

private:
    TKind Kind_;
    std::string Text_;
    std::int32_t Ordinal_ = 0;
    TDateTime DateTime_ = 0;
};

}
