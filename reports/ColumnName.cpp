/*
 * Lower-cases the caption as UTF-8 and turns each space character, not other blanks, into a
 * hyphen.
 */
#include "reports/ColumnName.h"

#include "reports/Utf8Text.h"

#include <algorithm>

namespace corvane {

std::string ColumnName(std::string_view caption)
{
    std::string name = utf8::ToLower(caption);
    std::replace(name.begin(), name.end(), ' ', '-');
    return name;
}

}
