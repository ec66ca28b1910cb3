#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The one-line lists that settings and captions use ("a,b,c", "TXT|*.txt").
// Splitting is strict: only the delimiter separates, blanks stay inside items.
// An item that begins with a double quote runs to its closing quote and may
// hold the delimiter; a doubled quote inside stands for one. The empty text
// has no items; every delimiter adds one (so "a," is "a" and "").
std::vector<std::string> SplitDelimited(std::string_view text, char delimiter);

// The reverse: items joined by the delimiter. An item holding the delimiter or
// a double quote, or (with quoteBlanks) a blank or control character, is
// written in double quotes with its quotes doubled.
std::string JoinDelimited(const std::vector<std::string>& items, char delimiter, bool quoteBlanks);

}
