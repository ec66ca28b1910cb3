#pragma once
#include <string_view>

namespace corvane {

// Natural order of two UTF-8 texts, as every list sorts: letters without regard
// to case (Unicode case folding), runs of the digits 0-9 by their numeric value
// ("item2" before "item10", any length without overflow), everything else by
// code point. Negative, zero or positive.
//
// The order is a total preorder (a valid sort order): two texts compare 0 only
// when they are equal after case folding ("ABC" and "abc"). Digit runs of equal
// value are told apart by their leading zeros, the longer run first ("a01"
// before "a1"), so that such texts never compare equal.
int CompareTextLogical(std::string_view a, std::string_view b);

}
