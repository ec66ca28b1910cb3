/*
 * Passes text to a borrowed ostream. Text is converted through the encoding, except for UTF-8,
 * whose bytes go through unchanged.
 */
#include "reports/StreamWriter.h"

namespace corvane {

TStreamWriter::TStreamWriter(std::ostream& stream, const TEncoding& encoding)
    : Stream_(stream), Encoding_(encoding)
{
}

void TStreamWriter::WriteBytes(std::string_view bytes)
{
    if (!bytes.empty())
        Stream_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TStreamWriter::Write(std::string_view text)
{
    if (Encoding_.IsUTF8())
        WriteBytes(text);
    else
        WriteBytes(Encoding_.GetBytes(text));
}

void TStreamWriter::WriteLine()
{
    Write("\r\n");
}

void TStreamWriter::WriteLn(std::string_view text)
{
    if (Encoding_.IsUTF8()) {
        WriteBytes(text);
        WriteBytes("\r\n");
    } else {
        // The line break is joined to the text so that it is converted along with it.
        std::string line(text);
        line += "\r\n";
        Write(line);
    }
}

bool TStreamWriter::AtStart() const
{
    // tellp returns -1 on a failed stream, so a failed stream never counts as at the start.
    return Stream_.tellp() == std::streampos(0);
}

}
