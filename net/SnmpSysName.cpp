/*
 * Reads a device's sysName.0 with one SNMPv1 GET to UDP port 161, using the community "public" and
 * no retries. The net-snmp library is set up once per process to read no files and log nothing.
 * Each call opens its own session: opening and closing run under a process-wide lock, while the
 * exchange itself runs outside it. The answer's value is converted to text by type and passed
 * through ReadableText, capped at 255 bytes.
 */
#include "net/SnmpSysName.h"

#include "base/ReadableText.h"

// net-snmp's headers need its configuration and types first.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstring>
#include <mutex>

namespace corvane {
namespace {

constexpr oid SysName0[] = {1, 3, 6, 1, 2, 1, 1, 5, 0};
// Derived from the array, so the length stays in step with the identifier.
constexpr std::size_t SysName0Len = sizeof(SysName0) / sizeof(SysName0[0]);
// sysName is a DisplayString: at most 255 octets.
constexpr std::size_t MaxSysNameBytes = 255;

// The library keeps lists and counters of its own that it does not lock;
// opening and closing sessions go one at a time, each exchange runs on its own.
std::mutex& LibraryLock()
{
    static std::mutex m;
    return m;
}

void InitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // A client that reads no configuration, persistent state or MIB files
        // and writes nothing to the log.
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_LOAD_HOST_FILES, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_NO_TOKEN_WARNINGS, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_ERRORS, 0);
        netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_WARNINGS, 0);
        netsnmp_set_mib_directory("/nonexistent/corvane-no-mibs");
        // Without any handler the library would write to stderr.
        snmp_disable_log();
        // A handler that discards everything, so that nothing reaches stderr.
        netsnmp_register_loghandler(NETSNMP_LOGHANDLER_NONE, LOG_EMERG);
        // Called after the settings above, so initialisation already sees them.
        init_snmp("corvane");
    });
}

// Renders a variable's value as text by its ASN type; unlisted types and missing values give empty
// text.
std::string ValueText(const netsnmp_variable_list* v)
{
    switch (v->type) {
    case ASN_OCTET_STR:
        return v->val.string ? std::string(reinterpret_cast<const char*>(v->val.string), v->val_len) : std::string();
    case ASN_INTEGER:
        return v->val.integer ? std::to_string(*v->val.integer) : std::string();
    case ASN_COUNTER:
    case ASN_GAUGE:
    case ASN_TIMETICKS:
        // Masked to 32 bits: a stored −1 in a 64-bit long reads as 4294967295.
        return v->val.integer ? std::to_string(static_cast<unsigned long>(*v->val.integer) & 0xFFFFFFFFul)
                              : std::string();
    case ASN_IPADDRESS:
        // Only a 4-octet value is dotted; any other length is empty.
        if (v->val.string && v->val_len == 4)
            return std::to_string(v->val.string[0]) + "." + std::to_string(v->val.string[1]) + "." +
                   std::to_string(v->val.string[2]) + "." + std::to_string(v->val.string[3]);
        return {};
    case ASN_OBJECT_ID: {
        std::string out;
        // val_len counts bytes, so the number of sub-identifiers is val_len divided by
        // sizeof(oid).
        for (std::size_t i = 0; v->val.objid && i < v->val_len / sizeof(oid); ++i)
            out += (i ? "." : "") + std::to_string(v->val.objid[i]);
        return out;
    }
    default:
        return {};
    }
}

} // namespace

bool QuerySnmpSysName(const TIPAddr& address, int timeoutMs, std::string& name)
{
    name.clear();
    const std::string host = address.ToURLString();
    // An address without a URL form is refused before the library is touched.
    if (host.empty())
        return false;
    InitOnce();
    std::string peer = "udp" + std::string(address.AddrType == TAddrType::atIPv6 ? "6" : "") + ":" + host + ":161";
    // A writable array, because the settings take a non-const pointer to it.
    char community[] = "public";

    void* session = nullptr;
    netsnmp_pdu* request = nullptr;
    {
        std::lock_guard lock(LibraryLock());
        netsnmp_session settings;
        snmp_sess_init(&settings);
        settings.version = SNMP_VERSION_1;
        settings.peername = peer.data();
        settings.community = reinterpret_cast<u_char*>(community);
        settings.community_len = std::strlen(community);
        // 2000 ms becomes 2,000,000 µs; with no retries a single packet is sent.
        settings.timeout = static_cast<long>(timeoutMs) * 1000; // microseconds
        settings.retries = 0;
        session = snmp_sess_open(&settings);
        if (session) {
            request = snmp_pdu_create(SNMP_MSG_GET);
            if (request)
                snmp_add_null_var(request, SysName0, SysName0Len);
        }
    }
    // A failed request allocation leaves the session open; it is sent as STAT_ERROR below and
    // still closed.
    if (!session)
        return false;
    netsnmp_pdu* response = nullptr;
    // The request is freed by the library whatever the outcome.
    const int status = request ? snmp_sess_synch_response(session, request, &response) : STAT_ERROR;
    bool ok = false;
    // Success needs an error-free response with variables; ok stays true even when none of them is
    // sysName.0, and the name is then empty.
    if (status == STAT_SUCCESS && response && response->command == SNMP_MSG_RESPONSE &&
        response->errstat == SNMP_ERR_NOERROR && response->variables) {
        ok = true;
        for (const netsnmp_variable_list* v = response->variables; v; v = v->next_variable) {
            if (snmp_oid_compare(v->name, v->name_length, SysName0, SysName0Len) == 0) {
                // Only the first variable matching sysName.0 is used.
                name = ReadableText(ValueText(v), MaxSysNameBytes);
                break;
            }
        }
    }
    // Only the response is freed here, since the library has already freed the request.
    if (response)
        snmp_free_pdu(response);
    // Closing takes the same lock as opening, since both touch the library's shared lists.
    std::lock_guard lock(LibraryLock());
    snmp_sess_close(session);
    return ok;
}

}
