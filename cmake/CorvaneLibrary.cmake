# corvane_library(<name> [LINK libs...])
# A static library of every .cpp in the calling folder, plus the per-OS
# implementations in its <os>/ sub-folder (only linux/ exists today).
function(corvane_library name)
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    file(GLOB os_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/linux/*.cpp)
    list(APPEND sources ${os_sources})
  endif()
  if(NOT sources)
    # A folder whose first file has not landed yet still forms a library.
    set(sources ${PROJECT_BINARY_DIR}/generated/empty_${name}.cpp)
    file(WRITE ${sources} "// no sources yet\n")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
endfunction()
