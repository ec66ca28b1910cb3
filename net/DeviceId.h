#pragma once
#include <string>

namespace corvane {

// Where an identification came from.
enum class TDataSource {
    dsDemo,   // the outside recognition service
    dsLive,   // the maker's classification endpoint
    dsDisk,   // the cache file
    dsMemory, // the memory cache
};

// "dsDemo", "dsLive", "dsDisk" or "dsMemory".
std::string DataSourceName(TDataSource source);

// What the online identification says of a device.
class TDeviceId {
public:
    std::string Kind;
    std::string Brand;
    std::string Model;
    std::string OsName;
    std::string TypeName;
    TDataSource DataSource = TDataSource::dsDemo;

    // True when all five texts are empty.
    bool IsEmpty() const;
    // Copies the five texts and the source into Target.
    void AssignTo(TDeviceId& target) const;
    // "Kind: %s, Brand: %s, Model: %s, OsName: %s, TypeName: %s, DataSource: %s, IsEmpty: %s".
    std::string ToString() const;

    bool operator==(const TDeviceId&) const = default;
};

// The non-empty ones of TypeName, Brand and Model, in this order, joined by " → ".
std::string JoinNameParts(const TDeviceId& id);

}
