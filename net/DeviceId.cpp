/*
 * Gives the text forms of a device identification: its source's name, a debug line, and the
 * display name built from its parts.
 */
#include "net/DeviceId.h"

#include <array>

namespace corvane {

std::string DataSourceName(TDataSource source)
{
    switch (source) {
    case TDataSource::dsDemo:
        return "dsDemo";
    case TDataSource::dsLive:
        return "dsLive";
    case TDataSource::dsDisk:
        return "dsDisk";
    case TDataSource::dsMemory:
        return "dsMemory";
    }
    // Reached only for a value outside the four listed ones.
    return "";
}

bool TDeviceId::IsEmpty() const
{
    // DataSource is left out, so an identification with empty texts is empty whatever its source.
    return Kind.empty() && Brand.empty() && Model.empty() && OsName.empty() && TypeName.empty();
}

void TDeviceId::AssignTo(TDeviceId& target) const
{
    target = *this;
}

std::string TDeviceId::ToString() const
{
    return "Kind: " + Kind + ", Brand: " + Brand + ", Model: " + Model + ", OsName: " + OsName +
           ", TypeName: " + TypeName + ", DataSource: " + DataSourceName(DataSource) +
           ", IsEmpty: " + (IsEmpty() ? "True" : "False");
}

std::string JoinNameParts(const TDeviceId& id)
{
    std::string joined;
    // Example: TypeName "Printer", empty Brand, Model "X1" gives "Printer → X1"; all three empty
    // gives an empty text.
    for (const std::string* part : std::array{&id.TypeName, &id.Brand, &id.Model}) {
        if (part->empty())
            continue;
        if (!joined.empty())
            joined += " \u2192 ";
        joined += *part;
    }
    return joined;
}

}
