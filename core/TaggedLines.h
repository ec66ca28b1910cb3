#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

// One line of a message body with the value attached to it. The alert e-mail
// tags each line with the hash of the device it names, so that the completion
// can find those devices again; copying a list keeps every tag with its line.
struct TTaggedLine {
    std::string Text;
    std::uint64_t Tag = 0;

    bool operator==(const TTaggedLine&) const = default;
};

using TTaggedLines = std::vector<TTaggedLine>;

}
