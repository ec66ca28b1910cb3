#pragma once
// Thin seams to modules of other areas that have not reached this branch yet.
// Each block switches to the real module as soon as its header exists; the
// fallbacks are deliberately trivial and this file goes once all have landed.
#include "base/DateTime.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#if __has_include("net/WorkerThread.h")
#include "net/WorkerThread.h"
#define CORVANE_HAVE_WORKERTHREAD 1
#endif

namespace corvane {

class TWorkerThread;

// A settings value; the kind of the default decides how a stored value is read.
using TSettingValue = std::variant<std::string, std::int32_t, bool, TDateTime>;

namespace pending {

inline void TerminateWorker(TWorkerThread* worker)
{
#ifdef CORVANE_HAVE_WORKERTHREAD
    worker->Terminate();
#else
    (void)worker; // no probe thread exists without its module
#endif
}

// SEAM: the device database. Until it lands the settings live in memory.
struct TInterimSettings {
    std::map<std::string, TSettingValue> Values;
    std::map<std::string, TSettingValue> Saved;
    bool InTransaction = false;
};
inline TInterimSettings& InterimSettings()
{
    static TInterimSettings s;
    return s;
}
inline TSettingValue ReadSetting(const std::string& name, const TSettingValue& def)
{
    auto& s = InterimSettings().Values;
    const auto it = s.find(name);
    if (it == s.end())
        return def;
    if (std::holds_alternative<bool>(it->second)) {
        if (std::holds_alternative<bool>(def))
            return std::get<bool>(it->second);
        if (std::holds_alternative<std::int32_t>(def))
            return std::int32_t{std::get<bool>(it->second) ? -1 : 0};
    }
    return it->second.index() == def.index() ? it->second : def;
}
inline void WriteSetting(const std::string& name, const TSettingValue& value)
{
    InterimSettings().Values[name] = value;
}
inline void BeginTransaction()
{
    InterimSettings().Saved = InterimSettings().Values;
    InterimSettings().InTransaction = true;
}
inline void Commit()
{
    InterimSettings().InTransaction = false;
}
inline void Rollback()
{
    InterimSettings().Values = InterimSettings().Saved;
    InterimSettings().InTransaction = false;
}
inline void Purge(std::uint8_t) {}
inline void LoadDeviceStore() {}
inline void LoadPartialList() {}
inline std::optional<std::string> DatabaseFallbackReason()
{
    return std::nullopt;
}

}
}
