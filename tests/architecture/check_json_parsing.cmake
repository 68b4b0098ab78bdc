cmake_minimum_required(VERSION 3.25)
# Checks that JSON text is parsed only through wire/json_text.h (or json_limits.h), whose one
# source compiles nlohmann's parser (docs/architecture.md "Build cost"): a `parse` or
# `accept` of nlohmann's own compiles the parser again in every translation unit that calls
# it, about a second each. The benchmarks measure nlohmann's parser itself and may call it.
set(found "")
foreach(folder src tests fuzz)
  file(GLOB_RECURSE sources "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.h")
  foreach(source IN LISTS sources)
    if(source STREQUAL "${ROOT}/src/wire/json_text.cpp")
      continue()
    endif()
    file(STRINGS "${source}" calls REGEX "(nlohmann::json|ordered_json|Json)::(parse|accept)\\(")
    if(calls)
      file(RELATIVE_PATH where "${ROOT}" "${source}")
      foreach(call IN LISTS calls)
        string(STRIP "${call}" call)
        string(APPEND found "\n  ${where}: ${call}")
      endforeach()
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "JSON parsed with nlohmann's own parser; use wire::parseJsonText and the "
    "other functions of wire/json_text.h:${found}")
endif()
message(STATUS "JSON text parsed only through wire/json_text.h")
