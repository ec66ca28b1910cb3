#pragma once
#include "reports/Encoding.h"

#include <ostream>
#include <string>
#include <string_view>

namespace corvane {

// Text to bytes in one encoding, with CR LF line breaks, on a borrowed stream.
// Stream errors are the stream's business: the writer hands every block to the
// stream and checks nothing, so a caller that wants exceptions enables them on
// the stream (or tests its state afterwards).
class TStreamWriter {
public:
    TStreamWriter(std::ostream& stream, const TEncoding& encoding);
    virtual ~TStreamWriter() = default;
    TStreamWriter(const TStreamWriter&) = delete;
    TStreamWriter& operator=(const TStreamWriter&) = delete;

    void WriteBytes(std::string_view bytes);
    void Write(std::string_view text);
    void WriteLine();
    void WriteLn(std::string_view text);

    // True when nothing precedes the stream's write position (a fresh file).
    bool AtStart() const;
    const TEncoding& Encoding() const { return Encoding_; }

private:
    std::ostream& Stream_;
    const TEncoding& Encoding_;
};

}
