/*
 * Writes its encoding's preamble on construction, but only when the stream is at its start.
 */
#include "reports/BOMStreamWriter.h"

namespace corvane {

TBOMStreamWriter::TBOMStreamWriter(std::ostream& stream, const TEncoding& encoding)
    : TStreamWriter(stream, encoding)
{
    if (AtStart())
        WriteBytes(encoding.Preamble());
}

}
