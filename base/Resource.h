#pragma once
#include <optional>
#include <string_view>

namespace corvane {

// Raw data linked into the program from resources/ (see resources/CMakeLists.txt).
// The name is the file's name without extension, e.g. "OUI" or "LANGDATA".
std::optional<std::string_view> FindResource(std::string_view name);

}
