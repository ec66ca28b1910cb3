/*
 * Writes a MAC as text in the separator style that MacFormat selects, and hands out one formatter
 * shared by the whole process.
 */
#include "net/Formatter.h"

#include <memory>

namespace corvane {

std::string TFormatter::FormatMAC(const THWAddr& mac) const
{
    switch (MacFormat) {
    case 1:
        return MACToStr(mac, '-');
    case 2:
        return MACToStr(mac, ':');
    default:
        return MACToStr(mac, '\0');
    }
}

TFormatter& Formatter()
{
    static const std::unique_ptr<TFormatter> instance = std::make_unique<TFormatter>();
    return *instance;
}

}
