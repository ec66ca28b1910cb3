#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

// Text that came off the wire (a device's name, a page title) made fit to be
// shown, stored and written to a report: valid UTF-8, each byte that is not
// part of a well-formed sequence replaced by U+FFFD; a run of line breaks and
// tabs made one blank and every other control character (C0, DEL and C1)
// dropped; cut to at most maxBytes bytes between two characters.
std::string ReadableText(std::string_view bytes, std::size_t maxBytes);

}
