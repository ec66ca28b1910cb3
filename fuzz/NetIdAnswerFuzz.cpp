#include "net/NetId.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

using namespace corvane;

// Any answer body gives an identification or none without throwing, and the
// stored form of an identification reads back to the same texts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const std::unique_ptr<TDeviceId> answers[] = {TNetId::ReadRecognitionAnswer(body), TNetId::ReadClassifyAnswer(body)};
    for (const std::unique_ptr<TDeviceId>& id : answers) {
        if (!id)
            continue;
        const std::string stored = TNetId::DeviceIdToJson(*id);
        const TDeviceId back = TNetId::JsonToDeviceId(nlohmann::ordered_json::parse(stored), id->DataSource);
        if (back != *id || (stored == "{}") != id->IsEmpty())
            std::abort();
        (void)JoinNameParts(*id);
    }
    return 0;
}
