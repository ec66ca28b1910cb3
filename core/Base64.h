#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

// Standard Base64 (RFC 4648) with padding. With lineLength > 0 (a multiple
// of 4) the text is broken into lines of that many characters, each ended by
// CR LF, as the body of a MIME part needs it.
std::string Base64Encode(std::string_view data, std::size_t lineLength = 0);

}
