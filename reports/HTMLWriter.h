#pragma once
#include "reports/TagStreamWriter.h"

namespace corvane {

// An HTML5 page in UTF-8: writes the page head (with Title, escaped) and opens the body
// at once; destroying it closes body and html.
class THTMLWriter : public TTagStreamWriter {
public:
    THTMLWriter(std::ostream& stream, std::string_view title);
};

}
