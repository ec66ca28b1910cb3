# Libraries of the program, found through pkg-config (all from Debian's -dev packages).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3>=3.24)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
pkg_check_modules(LIBNL REQUIRED IMPORTED_TARGET libnl-3.0 libnl-route-3.0 libnl-genl-3.0)
pkg_check_modules(CARES REQUIRED IMPORTED_TARGET libcares)
find_package(nlohmann_json 3.10 REQUIRED)

# net-snmp ships no pkg-config file. The i386 build links the runtime library
# (libsnmp40:i386) with the shared headers: its -dev package cannot sit beside
# the x86-64 one, and the headers size nothing by the word size.
find_library(NETSNMP_LIBRARY NAMES netsnmp libnetsnmp.so.40 REQUIRED)
add_library(netsnmp_iface INTERFACE)
target_link_libraries(netsnmp_iface INTERFACE ${NETSNMP_LIBRARY})

if(CORVANE_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Svg Network Test)
endif()
