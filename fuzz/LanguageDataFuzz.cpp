// Language data parser: any bytes either load or raise std::runtime_error;
// a loaded table answers every look-up without failing.
#include "base/Language.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        corvane::TLanguage lang(text, "English");
        std::vector<std::string> names;
        lang.GetLanguages(names);
        if (!names.empty())
            lang.SetLanguage(names[size % names.size()]);
        // Look up slices of the input itself, so that keys and translations are hit.
        for (std::size_t pos = 0; pos < text.size(); pos += 1 + text.size() / 8) {
            const std::string_view slice = text.substr(pos, 24);
            (void)lang.Translate(slice);
            (void)lang.TranslateList(slice, '|');
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
