#pragma once
#include <string>
#include <string_view>

namespace corvane {

// Turns a column name into a well-formed XML element name. Some captions (in
// some languages) hold characters a name cannot: apostrophes, brackets, colons
// and other punctuation each become a hyphen; a name that would not start with
// a letter or "_" gets "_" in front; an empty name becomes "_". Only letters
// and digits of the Basic Multilingual Plane are kept, so that every common
// parser accepts the name.
std::string XMLElementName(std::string_view name);

// Where the first byte of Text lies that is invalid UTF-8 or starts a
// character XML 1.0 forbids (control characters other than tab, CR and LF,
// U+FFFE, U+FFFF); npos when there is none.
std::size_t FindNonXMLCharacter(std::string_view text);

// Text as XML character data can carry it: characters XML 1.0 forbids (control
// characters other than tab, CR and LF, U+FFFE, U+FFFF) and invalid UTF-8 become
// U+FFFD. Returns Text itself when it needs no change, else Buffer filled.
std::string_view XMLCharacterData(std::string_view text, std::string& buffer);

}
