// Any bytes as the device database file: the program either opens it and loads
// the device store and the prefix list from it (failures raised as exceptions),
// or falls back to memory with the file left exactly as it was.
#include "base/ConvertError.h"
#include "core/Database.h"
#include "core/DeviceDict.h"
#include "core/PartialList.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace corvane;

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

const std::string& WorkFile()
{
    static const std::string path = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "corvane-fuzz-XXXXXX").string();
        if (!mkdtemp(folder.data()))
            std::abort();
        static const std::string remove = folder;
        std::atexit([] { std::filesystem::remove_all(remove); });
        return folder + "/Corvane.DB";
    }();
    return path;
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = WorkFile();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::filesystem::remove(path + "-journal");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    OpenDatabase(path);
    TDatabase& db = Database();
    if (db.IsFallback()) {
        if (db.FileName() != ":memory:" || db.FallbackReason().empty() || ReadAll(path) != bytes)
            std::abort();
    } else {
        try {
            DeviceList().LoadFromDatabase();
            for (const auto& [mac, item] : DeviceList())
                if (item->HWAddr != mac)
                    std::abort();
            PartialList().LoadFromDatabase();
            for (std::size_t i = 0; i < PartialList().Count(); ++i) {
                TPartialItem copy;
                copy.SetKeyText(PartialList()[i].KeyText());
                if (copy.Prefix != PartialList()[i].Prefix)
                    std::abort();
            }
            db.ReadValue("GenIfName", "");
            db.ReadValue("GenMaxThreads", 128);
            db.ReadValue("GenLastScan", TSettingValue::FromDateTime(0));
        } catch (const ESQLiteException&) {
        } catch (const EConvertError&) {
        }
    }
    ReleasePartialList();
    ReleaseDeviceList();
    ReleaseDatabase();
    return 0;
}
