#pragma once
#include <string>
#include <string_view>

namespace corvane {

// The name under which a column's cells appear in the XML and JSON reports:
// the caption as shown, in lower case, every blank a hyphen ("IP address" is
// ip-address). Captions follow the user's language, and so do the names.
std::string ColumnName(std::string_view caption);

}
