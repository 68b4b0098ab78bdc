# nlohmann/json.hpp defines its `_json` and `_json_pointer` literals as inline functions at
# namespace scope, and the body of the first (json::parse over a character range) makes GCC
# instantiate the whole parser (its lexer, the parser and both DOM builders) in every
# translation unit that includes the header: here every one, through the precompiled headers,
# though nothing here writes the literals and the project parses through wire/json_text.h.
# So the configure step reads the installed header and writes a copy in which the two
# literals are only declared (src/wire/json_text.cpp defines them, once), into a folder that
# every compile searches before the system's; the copy's own includes still find the
# installed library's other headers. A header that does not hold the two definitions as
# written below (another version of the library) is used as it is.
function(_miravolt_json_header_without_literal_bodies)
  find_path(miravolt_nlohmann_include nlohmann/json.hpp)
  set(installed "${miravolt_nlohmann_include}/nlohmann/json.hpp")
  if(NOT miravolt_nlohmann_include OR NOT EXISTS "${installed}")
    return()
  endif()
  file(READ "${installed}" text)
  set(json_literal [=[inline nlohmann::json operator "" _json(const char* s, std::size_t n)
{
    return nlohmann::json::parse(s, s + n);
}]=])
  set(pointer_literal [=[inline nlohmann::json::json_pointer operator "" _json_pointer(const char* s, std::size_t n)
{
    return nlohmann::json::json_pointer(std::string(s, n));
}]=])
  set(guard [=[#define INCLUDE_NLOHMANN_JSON_HPP_
]=])
  foreach(piece json_literal pointer_literal guard)
    string(FIND "${text}" "${${piece}}" at)
    if(at EQUAL -1)
      message(STATUS "nlohmann/json.hpp: its literals are not written as this build expects; the header is used as installed")
      return()
    endif()
  endforeach()
  string(REPLACE "${json_literal}" [=[nlohmann::json operator "" _json(const char* s, std::size_t n);]=] text "${text}")
  string(REPLACE "${pointer_literal}" [=[nlohmann::json::json_pointer operator "" _json_pointer(const char* s, std::size_t n);]=] text "${text}")
  string(REPLACE "${guard}" "${guard}// Written by cmake/MiravoltJsonHeader.cmake from ${installed}: the literals are defined\n// in src/wire/json_text.cpp.\n#define MIRAVOLT_JSON_LITERALS_DEFINED_ONCE 1\n" text "${text}")
  set(folder "${CMAKE_BINARY_DIR}/nlohmann_json_header")
  # Written only when it changes, so that a configure step rebuilds nothing.
  set(copy "${folder}/nlohmann/json.hpp")
  set(written "")
  if(EXISTS "${copy}")
    file(READ "${copy}" written)
  endif()
  if(NOT written STREQUAL text)
    file(WRITE "${copy}" "${text}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${installed}")
  include_directories(BEFORE SYSTEM "${folder}")
endfunction()
