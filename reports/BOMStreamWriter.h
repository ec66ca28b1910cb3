#pragma once
#include "reports/StreamWriter.h"

namespace corvane {

// A stream writer that starts a fresh file with its encoding's byte-order mark.
// A stream that already holds data at its write position gets no mark.
class TBOMStreamWriter : public TStreamWriter {
public:
    TBOMStreamWriter(std::ostream& stream, const TEncoding& encoding);
};

}
