#pragma once
#include "reports/TagStreamWriter.h"

namespace corvane {

// An XML document in UTF-8: writes the declaration and opens "root" at once; destroying
// it closes every open element, the root last.
class TXMLWriter : public TTagStreamWriter {
public:
    explicit TXMLWriter(std::ostream& stream);
};

}
