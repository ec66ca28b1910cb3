#pragma once
#include "net/HWAddr.h"

#include <cstdint>
#include <string>

namespace corvane {

// The user's choice of how MAC addresses are written on screen and in lists.
class TFormatter {
public:
    // 0 = no separator, 1 = "-", 2 = ":"; set by the main window from its settings.
    std::uint8_t MacFormat = 0;

    // Upper-case hex: 001A2B3C4D5E, 00-1A-2B-3C-4D-5E or 00:1A:2B:3C:4D:5E.
    // A value outside 0..2 (never written by the program) means no separator.
    std::string FormatMAC(const THWAddr& mac) const;
};

// The process-wide formatter, created at the first call.
TFormatter& Formatter();

}
