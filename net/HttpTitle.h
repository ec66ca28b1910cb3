#pragma once
#include <string>
#include <string_view>

namespace corvane {

// True for the HTTP status codes that count as a web server being there:
// 200, 301, 302, 303, 307 and 401.
bool IsAcceptedHttpStatus(long status);

// The title of a start page as the probe reports it. The body's line breaks are
// made CR LF; the first "<TITLE>" and the first "</TITLE>" are found without
// regard to letter case (both searches start at the beginning); at most 32 bytes
// after "<TITLE>" are taken and characters of code 32 or below trimmed from both
// ends. A cut that splits a UTF-8 sequence drops the broken rest; other bytes
// that are no UTF-8 become U+FFFD and control characters are dropped. False when
// either tag is missing; a title may be empty (for example "</TITLE>" first).
bool ExtractHttpTitle(std::string_view body, std::string& title);

}
