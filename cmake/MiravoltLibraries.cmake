# One library per subsystem. Each library states the project libraries it may use; the
# table lives here and in docs/architecture.md, and a test checks the link graph against it.

set(MIRAVOLT_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

# Libraries that hold no screens and must never link Qt Widgets.
set(MIRAVOLT_WIDGET_FREE meta api wire store record query commands jobs platform map_geometry map_editing map_data map_search map_position
  document_files)
set_property(GLOBAL PROPERTY MIRAVOLT_LIBRARIES "")

# Unity builds: the sources of a target are compiled in batches of MIRAVOLT_UNITY_BATCH_SIZE,
# each batch one translation unit, so the headers, the templates they instantiate and their
# debug information are compiled once per batch instead of once per file. Names local to a
# source file (anonymous namespaces, static functions) must therefore be unique within the
# files of a target; a generated or foreign file that cannot be is left out of its batch
# with the source property SKIP_UNITY_BUILD_INCLUSION. MIRAVOLT_UNITY_BUILD=OFF compiles
# file by file (the build must pass both ways).
option(MIRAVOLT_UNITY_BUILD "Compile the sources of each target in batches" ON)
set(MIRAVOLT_UNITY_BATCH_SIZE 64 CACHE STRING "Sources per batch of a unity build")
# Larger batches cost less compiler time but more memory per compile: one batch instead of two
# took 5 to 15 % less time (the commands library 4.5 GB instead of 3.0, commands_tests 3.8
# instead of 2.9). So the batch sizes below follow the memory each of the build's parallel
# compiles can have: the machine's memory (or its control group's limit) over
# MIRAVOLT_BUILD_JOBS, the jobs scripts/build runs (it passes its count when it makes the
# tree; otherwise the cores this configure may use). With at least 6 GiB a job (two cores of
# a desktop) the batches hold twice as many sources; below that (a build server, one compile
# per core) they stay at 32 and 128.
execute_process(COMMAND nproc OUTPUT_VARIABLE miravolt_cores OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE miravolt_nproc_status)
if(NOT miravolt_nproc_status EQUAL 0 OR NOT miravolt_cores MATCHES "^[0-9]+$")
  cmake_host_system_information(RESULT miravolt_cores QUERY NUMBER_OF_LOGICAL_CORES)
endif()
set(MIRAVOLT_BUILD_JOBS "${miravolt_cores}" CACHE STRING "Parallel compiles of the build, for the unity batch sizes")
cmake_host_system_information(RESULT miravolt_memory_mib QUERY TOTAL_PHYSICAL_MEMORY)
if(EXISTS /sys/fs/cgroup/memory.max)
  file(READ /sys/fs/cgroup/memory.max miravolt_memory_limit)
  string(STRIP "${miravolt_memory_limit}" miravolt_memory_limit)
  if(miravolt_memory_limit MATCHES "^[0-9]+$")
    math(EXPR miravolt_memory_limit "${miravolt_memory_limit} / 1048576")
    if(miravolt_memory_limit LESS miravolt_memory_mib)
      set(miravolt_memory_mib ${miravolt_memory_limit})
    endif()
  endif()
endif()
set(miravolt_build_jobs ${MIRAVOLT_BUILD_JOBS})
if(NOT miravolt_build_jobs MATCHES "^[1-9][0-9]*$")
  set(miravolt_build_jobs 1)
endif()
math(EXPR miravolt_memory_per_job_mib "${miravolt_memory_mib} / ${miravolt_build_jobs}")
if(miravolt_memory_per_job_mib GREATER_EQUAL 6144)
  set(miravolt_default_test_batch 64)
  set(miravolt_default_library_batch 256)
else()
  set(miravolt_default_test_batch 32)
  set(miravolt_default_library_batch 128)
endif()
# A library's sources go into as few batches as this many sources a batch allows, of even
# sizes: every batch parses the library's headers and instantiates their templates again, so
# the 137 sources of meta cost about a seventh less in three batches than in five, and the 108
# of api about a seventh less in one batch than in two (about 2 GB at -Og). 128, or 256 where
# each compile can have 6 GiB (above).
set(MIRAVOLT_LIBRARY_UNITY_BATCH_SIZE ${miravolt_default_library_batch} CACHE STRING "Most sources per batch of a library's unity build")

#
# GCC does not warn about a class of wider linkage that holds a type of an anonymous namespace
# (-Wsubobject-linkage) when both are defined in the file it compiles, only when they come from
# an included file, as a header's would. In a batch every source is an included file, so the
# warning would fire on each coroutine frame and test fixture that keeps a file-local type; the
# batched targets turn it off, the file-by-file build keeps it.
#
# miravolt_use_unity_build(<target> [MOST_PER_BATCH <n>]): with MOST_PER_BATCH, the fewest
# batches of at most <n> sources, their sizes evened out (67 sources: two of 34, not 64 and 3);
# they are counted once the folder has added all its sources to the target.
function(miravolt_use_unity_build target)
  cmake_parse_arguments(ARG "" "MOST_PER_BATCH" "" ${ARGN})
  if(MIRAVOLT_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${MIRAVOLT_UNITY_BATCH_SIZE})
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    if(ARG_MOST_PER_BATCH)
      cmake_language(EVAL CODE
        "cmake_language(DEFER CALL _miravolt_even_unity_batches [[${target}]] [[${ARG_MOST_PER_BATCH}]])")
    endif()
  endif()
endfunction()

function(_miravolt_even_unity_batches target most)
  get_target_property(sources ${target} SOURCES)
  set(count 0)
  foreach(source IN LISTS sources)
    get_source_file_property(skipped "${source}" TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    if(source MATCHES "\\.(cpp|cc|cxx)$" AND NOT skipped)
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  if(count GREATER 0)
    math(EXPR batches "(${count} + ${most} - 1) / ${most}")
    math(EXPR size "(${count} + ${batches} - 1) / ${batches}")
    set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${size})
  endif()
endfunction()

# miravolt_add_library(<name> [SOURCES ...] [USES <project libs>] [LINKS <external targets>])
function(miravolt_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;USES;LINKS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  add_library(miravolt::${name} ALIAS ${name})
  target_include_directories(${name} ${scope} "${PROJECT_SOURCE_DIR}/src")
  if(ARG_SOURCES)
    target_compile_options(${name} PRIVATE ${MIRAVOLT_WARNINGS})
    target_compile_definitions(${name} PUBLIC QT_NO_KEYWORDS)
    if(name STREQUAL "wire")
      miravolt_use_precompiled_headers(${name} WIRE_USER)
    elseif(name IN_LIST MIRAVOLT_PCH_WIRE_MESSAGE_LIBRARIES)
      miravolt_use_precompiled_headers(${name} MESSAGES)
    elseif(name IN_LIST MIRAVOLT_WIDGET_FREE)
      miravolt_use_precompiled_headers(${name})
    else()
      miravolt_use_precompiled_headers(${name} WIDGETS)
    endif()
    miravolt_use_unity_build(${name} MOST_PER_BATCH ${MIRAVOLT_LIBRARY_UNITY_BATCH_SIZE})
  endif()
  target_link_libraries(${name} ${scope} ${ARG_USES} ${ARG_LINKS})
  set_property(TARGET ${name} PROPERTY MIRAVOLT_USES "${ARG_USES}")
  set_property(GLOBAL APPEND PROPERTY MIRAVOLT_LIBRARIES ${name})
endfunction()

# Writes, for every project library, the external and project libraries it reaches through
# its link interface, so that tests/architecture can check the rules.
function(_miravolt_collect target out)
  set(seen ${${out}})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(links ${target} LINK_LIBRARIES)
  endif()
  if(NOT links)
    set(links "")
  endif()
  foreach(dep IN LISTS links)
    if(dep MATCHES "^\\$<")
      continue()
    endif()
    if(TARGET ${dep})
      get_target_property(aliased ${dep} ALIASED_TARGET)
      if(aliased)
        set(dep ${aliased})
      endif()
    endif()
    if(NOT dep IN_LIST seen)
      list(APPEND seen ${dep})
      if(TARGET ${dep})
        _miravolt_collect(${dep} seen)
      endif()
    endif()
  endforeach()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(miravolt_write_architecture_report)
  get_property(libs GLOBAL PROPERTY MIRAVOLT_LIBRARIES)
  set(report "")
  foreach(lib IN LISTS libs)
    set(reach "")
    _miravolt_collect(${lib} reach)
    list(JOIN reach "," reach_text)
    get_target_property(uses ${lib} MIRAVOLT_USES)
    if(NOT uses)
      set(uses "")
    endif()
    list(JOIN uses "," uses_text)
    string(APPEND report "${lib}|${uses_text}|${reach_text}\n")
  endforeach()
  file(WRITE "${PROJECT_BINARY_DIR}/architecture_links.txt" "${report}")
  file(WRITE "${PROJECT_BINARY_DIR}/architecture_widget_free.txt" "${MIRAVOLT_WIDGET_FREE}")
endfunction()

# miravolt_static_archives(<variable>): Debian's archives of the smaller third-party libraries
# (protobuf, yaml-cpp, SQLite, libcsv) that a program can link instead of the shared ones, those
# found. The test programs take them (tests/CMakeLists.txt).
function(miravolt_static_archives out)
  set(archives "")
  foreach(library protobuf yaml-cpp sqlite3 csv)
    find_library(MIRAVOLT_STATIC_${library} NAMES lib${library}.a)
    if(MIRAVOLT_STATIC_${library})
      list(APPEND archives "${MIRAVOLT_STATIC_${library}}")
    endif()
  endforeach()
  set(${out} "${archives}" PARENT_SCOPE)
endfunction()
