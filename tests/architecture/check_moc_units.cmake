cmake_minimum_required(VERSION 3.25)
# Checks the moc units, <target>_autogen/mocs_compilation.cpp (docs/architecture.md "Build
# cost"): none may include moc output, since that unit parses the target's headers once more
# where the source implementing the header could compile it in its own batch; and an empty
# one must be compiled without the precompiled header, which alone takes about a second to load.
file(GLOB_RECURSE units "${BUILD}/mocs_compilation.cpp")
list(FILTER units INCLUDE REGEX "_autogen/mocs_compilation\\.cpp$")
if(NOT units)
  message(FATAL_ERROR "no moc units under ${BUILD}: build the tree first")
endif()
set(compiled_with_pch "")
if(EXISTS "${BUILD}/compile_commands.json")
  file(STRINGS "${BUILD}/compile_commands.json" commands
    REGEX "cmake_pch\\.hxx .* -c [^ \"]*_autogen/mocs_compilation\\.cpp\"")
  foreach(command IN LISTS commands)
    string(REGEX REPLACE ".* -c ([^ \"]*_autogen/mocs_compilation\\.cpp)\".*" "\\1" unit "${command}")
    list(APPEND compiled_with_pch "${unit}")
  endforeach()
endif()
set(found "")
foreach(unit IN LISTS units)
  file(RELATIVE_PATH where "${BUILD}" "${unit}")
  file(STRINGS "${unit}" includes REGEX "^#include \"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^/]*/)?(moc_[^\"]*)\".*" "\\2" moc "${line}")
    string(APPEND found "\n  ${where}: compiles ${moc}; include it at the end of the source "
      "that implements the header")
  endforeach()
  if(NOT includes AND unit IN_LIST compiled_with_pch)
    string(APPEND found "\n  ${where}: empty, but compiled with the precompiled header "
      "(miravolt_skip_pch_of_empty_moc_units)")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "moc units that parse headers for nothing:${found}")
endif()
list(LENGTH units count)
message(STATUS "${count} moc units, every one empty and without the precompiled header")
