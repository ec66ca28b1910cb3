#pragma once
#include "core/SettingValue.h"

#include <functional>
#include <vector>

namespace corvane {

class TfmCVNMain;

// One settings key of the main window: its name, its default (whose kind
// decides how a stored value is read) and where the value lives.
struct TSettingKey {
    const char* Name;
    std::function<TSettingValue(const TfmCVNMain&)> Default;
    std::function<void(TfmCVNMain&, const TSettingValue&)> Load;
    std::function<TSettingValue(const TfmCVNMain&)> Save;
};

// Every key the main window loads and saves, in load and save order.
const std::vector<TSettingKey>& MainWindowSettings();

}
