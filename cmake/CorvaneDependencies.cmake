# Libraries of the program, found through pkg-config (all from Debian's -dev packages).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3>=3.24)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
pkg_check_modules(LIBNL REQUIRED IMPORTED_TARGET libnl-3.0 libnl-route-3.0 libnl-genl-3.0)
pkg_check_modules(CARES REQUIRED IMPORTED_TARGET libcares)
find_package(nlohmann_json 3.10 REQUIRED)

# net-snmp ships no pkg-config file; net-snmp-config gives its flags.
find_program(NETSNMP_CONFIG net-snmp-config REQUIRED)
execute_process(COMMAND ${NETSNMP_CONFIG} --netsnmp-libs OUTPUT_VARIABLE NETSNMP_LIBS OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(NETSNMP_LIBS UNIX_COMMAND "${NETSNMP_LIBS}")
add_library(netsnmp_iface INTERFACE)
target_link_libraries(netsnmp_iface INTERFACE ${NETSNMP_LIBS})

if(CORVANE_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Svg Network Test)
endif()
