/*
 * Every document starts with the UTF-8 declaration and an open root.
 */
#include "reports/XMLWriter.h"

namespace corvane {

TXMLWriter::TXMLWriter(std::ostream& stream)
    : TTagStreamWriter(stream, TEncoding::UTF8())
{
    WriteLn("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    OpenTag("root");
}

}
