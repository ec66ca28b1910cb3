#pragma once
#include <string>
#include <string_view>

namespace corvane {

// A text encoding of the report files. Texts of the program are UTF-8; an
// encoding turns them into the bytes of a file. The three process-wide
// instances live for the whole program and are only ever read.
class TEncoding {
public:
    static const TEncoding& UTF8();
    // The system's default text encoding, which is UTF-8 on this platform.
    static const TEncoding& Default();
    // UTF-16 little-endian.
    static const TEncoding& Unicode();

    TEncoding(const TEncoding&) = delete;
    TEncoding& operator=(const TEncoding&) = delete;

    // The byte-order mark that starts a file in this encoding (may be empty).
    std::string_view Preamble() const { return Preamble_; }
    // True when the bytes of a text are the UTF-8 text itself.
    bool IsUTF8() const { return Kind_ == EKind::UTF8; }
    // The bytes of Text; invalid UTF-8 becomes U+FFFD in other encodings.
    std::string GetBytes(std::string_view text) const;

private:
    enum class EKind { UTF8, UTF16LE };
    TEncoding(EKind kind, std::string_view preamble) : Kind_(kind), Preamble_(preamble) {}

    EKind Kind_;
    std::string_view Preamble_;
};

}
