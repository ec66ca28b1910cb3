#pragma once
#include "net/IPAddr.h"

#include <string>

namespace corvane {

// One SNMP version 1 GetRequest for sysName.0 (community "public") to UDP port
// 161 of the address, waiting up to timeoutMs for the answer. True for a
// GetResponse with error status 0 and at least one binding; the name is the
// value of the sysName.0 binding as readable text (ReadableText, at most 255
// bytes), empty when no binding has that object.
bool QuerySnmpSysName(const TIPAddr& address, int timeoutMs, std::string& name);

}
