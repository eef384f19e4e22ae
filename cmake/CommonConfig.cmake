# Settings shared by every target: the language standard, the warnings and
# the Qt defines live on one INTERFACE target that all targets link.
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

add_library(zq_common INTERFACE)
target_compile_features(zq_common INTERFACE cxx_std_20)
target_compile_options(zq_common INTERFACE
  -Wall -Wextra -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual)
target_compile_definitions(zq_common INTERFACE
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_DISABLE_DEPRECATED_BEFORE=0x050F00)
target_include_directories(zq_common INTERFACE ${CMAKE_SOURCE_DIR}/src)

# zq_add_library(<folder> <libraries it links>...): builds every source of
# src/<folder> (and its subfolders) into the static library zq_<folder>.
function(zq_add_library name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp
    ${CMAKE_SOURCE_DIR}/src/${name}/*.h)
  add_library(zq_${name} STATIC ${sources})
  set_target_properties(zq_${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(zq_${name} PUBLIC zq_common ${ARGN})
endfunction()
