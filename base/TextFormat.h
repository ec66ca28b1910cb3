#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

namespace corvane {

// Fills the placeholders %s, %d and %u of a (translated) pattern with the
// given texts in order; "%%" is a percent sign. Patterns come from data, so
// nothing is trusted: a placeholder without an argument and any other "%"
// stay as written.
std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args);

}
