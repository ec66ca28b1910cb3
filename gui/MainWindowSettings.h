#pragma once
#include "core/SettingValue.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace corvane {

class TfmCVNMain;

// One settings key of the main window: its name, its default (whose kind
// decides how a stored value is read), where the value lives and, for a
// number, the range a stored value must lie in to be read.
struct TSettingKey {
    const char* Name;
    std::function<TSettingValue(const TfmCVNMain&)> Default;
    std::function<void(TfmCVNMain&, const TSettingValue&)> Load;
    std::function<TSettingValue(const TfmCVNMain&)> Save;
    std::int32_t Min = INT32_MIN;
    std::int32_t Max = INT32_MAX;
};

// Every key the main window loads and saves, in load and save order.
const std::vector<TSettingKey>& MainWindowSettings();

}
