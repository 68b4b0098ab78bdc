# Precompiled headers. Every translation unit of the project parses the same large
# third-party headers (the standard library, Qt Core, QCoro, protobuf, nlohmann/json; in
# tests also GoogleTest); parsing them once per kind of target instead of once per file is
# the cheapest cut of the build's time. The widget-free libraries reuse one precompiled
# header (those that use the wire messages one with the messages as well), the screen
# libraries one with Qt Widgets, tests one with GoogleTest and screen tests
# one with Qt Widgets and Qt Test as well; MIRAVOLT_PRECOMPILED_HEADERS=OFF builds without them
# (every source still includes what it uses, so both builds must compile).
option(MIRAVOLT_PRECOMPILED_HEADERS "Precompile the heavy third-party headers" ON)

set(MIRAVOLT_PCH_CORE_HEADERS
  <algorithm> <chrono> <cstdint> <functional> <map> <memory> <optional> <set> <string>
  <string_view> <unordered_map> <utility> <variant> <vector>
  <QByteArray> <QDateTime> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QList>
  <QObject> <QPointer> <QString> <QStringList> <QTimer> <QUrl> <QVariant>
  <QCoroTask>
  <google/protobuf/descriptor.h> <google/protobuf/message.h> <google/protobuf/timestamp.pb.h>
  <nlohmann/json.hpp>)
set(MIRAVOLT_PCH_WIDGET_HEADERS ${MIRAVOLT_PCH_CORE_HEADERS}
  <QApplication> <QComboBox> <QDialog> <QFrame> <QHBoxLayout> <QLabel> <QLineEdit> <QMenu>
  <QMouseEvent> <QPainter> <QPushButton> <QScrollArea> <QScrollBar> <QToolButton>
  <QVBoxLayout> <QWidget>)
set(MIRAVOLT_PCH_TEST_HEADERS ${MIRAVOLT_PCH_CORE_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
set(MIRAVOLT_PCH_GUI_TEST_HEADERS ${MIRAVOLT_PCH_WIDGET_HEADERS} <gtest/gtest.h> <gmock/gmock.h>
  <QSignalSpy> <QTest>)
# The tests' and the screen libraries' headers also hold the wire messages: nearly every
# large batch includes them through the libraries' headers, and jobs.pb.h pulls in
# offline_data.pb.h and through it nearly every entity (about 150,000 preprocessed lines, a
# tenth to a quarter of such a batch's compile time). A batch that does not use them loads
# the larger header no slower.
set(MIRAVOLT_PCH_WIRE_MESSAGE_HEADERS <miravolt_software/api_v4/jobs.pb.h>)
set(MIRAVOLT_PCH_WIRE_MESSAGE_LIBRARIES api store record query commands jobs)
set(MIRAVOLT_PCH_BENCHMARK_HEADERS ${MIRAVOLT_PCH_CORE_HEADERS} <benchmark/benchmark.h>)
set(MIRAVOLT_PCH_WIDGET_BENCHMARK_HEADERS ${MIRAVOLT_PCH_WIDGET_HEADERS} <benchmark/benchmark.h>)
set(_MIRAVOLT_PCH_CORE_LINKS Qt6::Core QCoro6::Core protobuf::libprotobuf nlohmann_json::nlohmann_json)

set(MIRAVOLT_PCH_WIRE_HEADERS
  <cstdint> <map> <memory> <string> <string_view> <utility> <vector>
  <google/protobuf/descriptor.h> <google/protobuf/generated_message_reflection.h>
  <google/protobuf/message.h> <google/protobuf/repeated_field.h>)

# _miravolt_pch_host(<name> EXECUTABLE|OBJECT <headers> <links>): a target that only builds
# the precompiled header that other targets reuse. GCC accepts a precompiled header only
# under the same code-generation options: libraries reuse an object library's (position
# independent code), executables an executable's.
function(_miravolt_pch_host name kind headers links)
  if(kind STREQUAL "EXECUTABLE")
    add_executable(${name} EXCLUDE_FROM_ALL "${PROJECT_SOURCE_DIR}/cmake/pch/empty_main.cpp")
  else()
    add_library(${name} OBJECT EXCLUDE_FROM_ALL "${PROJECT_SOURCE_DIR}/cmake/pch/empty.cpp")
  endif()
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC OFF)
  target_compile_options(${name} PRIVATE ${MIRAVOLT_WARNINGS} -pthread)
  target_compile_definitions(${name} PRIVATE QT_NO_KEYWORDS)
  target_link_libraries(${name} PRIVATE ${links})
  if(kind STREQUAL "OBJECT")
    # The libraries' header is built with their debug information and optimisation
    # (src/CMakeLists.txt).
    target_compile_options(${name} PRIVATE ${MIRAVOLT_DEBUG_INFO} ${MIRAVOLT_OPTIMISATION})
  endif()
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

if(MIRAVOLT_PRECOMPILED_HEADERS)
  find_package(nlohmann_json REQUIRED)
  _miravolt_pch_host(miravolt_pch_core OBJECT "${MIRAVOLT_PCH_CORE_HEADERS}"
    "${_MIRAVOLT_PCH_CORE_LINKS}")
  # The screen libraries all reach the wire messages, and their batches include them through
  # the libraries' headers as the tests' do, so their header holds them too (src/wire defines
  # wire_messages later; the link only names it). The widget-free libraries' header does not:
  # meta and platform must not see the messages.
  _miravolt_pch_host(miravolt_pch_widgets OBJECT
    "${MIRAVOLT_PCH_WIDGET_HEADERS};${MIRAVOLT_PCH_WIRE_MESSAGE_HEADERS}"
    "${_MIRAVOLT_PCH_CORE_LINKS};Qt6::Widgets;wire_messages")
  # The widget-free libraries whose batches include the messages through the libraries'
  # headers (MIRAVOLT_PCH_WIRE_MESSAGE_LIBRARIES) share a third header: the first one's with
  # the messages.
  _miravolt_pch_host(miravolt_pch_wire_users OBJECT
    "${MIRAVOLT_PCH_CORE_HEADERS};${MIRAVOLT_PCH_WIRE_MESSAGE_HEADERS}"
    "${_MIRAVOLT_PCH_CORE_LINKS};wire_messages")
endif()

# A test's or benchmark's precompiled header comes from <host>, made where the first test or
# benchmark asks for it (under that folder's compile options).
function(_miravolt_reuse_folder_pch target host headers links)
  if(NOT TARGET ${host})
    _miravolt_pch_host(${host} EXECUTABLE "${headers}" "${links}")
  endif()
  target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()

# miravolt_use_precompiled_headers(<target> [WIDGETS] [TESTS|BENCHMARKS|WIRE|WIRE_USER|MESSAGES]):
# reuse a shared precompiled header: the one of the libraries (Qt Core, QCoro, protobuf, JSON),
# of the widget-free libraries that use the wire messages (MESSAGES: the same and the
# messages), of the screen libraries (WIDGETS: the same and Qt Widgets), of the tests (TESTS: the same and
# GoogleTest; with WIDGETS also Qt Widgets and Qt Test), of the benchmarks (BENCHMARKS: the
# libraries' and Google Benchmark; with WIDGETS also Qt Widgets), or of the wire messages
# (protobuf only: that library does not use Qt), which the generated messages make (WIRE) and
# the wire library reuses (WIRE_USER). The precompiled test and benchmark headers are built
# where the first test or benchmark asks for them, under that folder's compile options.
function(miravolt_use_precompiled_headers target)
  cmake_parse_arguments(ARG "TESTS;BENCHMARKS;WIDGETS;WIRE;WIRE_USER;MESSAGES" "" "" ${ARGN})
  if(NOT MIRAVOLT_PRECOMPILED_HEADERS)
    return()
  endif()
  # -pthread (which defines _REENTRANT) reaches some targets through grpc++; every user of a
  # shared precompiled header compiles with it so that all agree on the macro.
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${target} PRIVATE -pthread)
  if(ARG_WIRE)
    target_precompile_headers(${target} PRIVATE ${MIRAVOLT_PCH_WIRE_HEADERS})
  elseif(ARG_WIRE_USER)
    target_precompile_headers(${target} REUSE_FROM wire_messages)
  elseif(ARG_TESTS)
    set(headers ${MIRAVOLT_PCH_TEST_HEADERS})
    set(links ${_MIRAVOLT_PCH_CORE_LINKS} GTest::gtest GTest::gmock)
    set(host miravolt_pch_tests)
    if(ARG_WIDGETS)
      # Qt Test's header includes its network helpers when QT_NETWORK_LIB is defined, and
      # the GUI tests all reach Qt Network, so the header is built with it too.
      set(headers ${MIRAVOLT_PCH_GUI_TEST_HEADERS})
      list(APPEND links Qt6::Widgets Qt6::Network Qt6::Test)
      set(host miravolt_pch_gui_tests)
    endif()
    if(TARGET wire_messages)
      # The generated headers' folder, and their generation before the header is built.
      list(APPEND headers ${MIRAVOLT_PCH_WIRE_MESSAGE_HEADERS})
      list(APPEND links wire_messages)
    endif()
    _miravolt_reuse_folder_pch(${target} ${host} "${headers}" "${links}")
  elseif(ARG_BENCHMARKS AND ARG_WIDGETS)
    _miravolt_reuse_folder_pch(${target} miravolt_pch_widget_benchmarks "${MIRAVOLT_PCH_WIDGET_BENCHMARK_HEADERS}"
      "${_MIRAVOLT_PCH_CORE_LINKS};Qt6::Widgets;benchmark::benchmark")
  elseif(ARG_BENCHMARKS)
    _miravolt_reuse_folder_pch(${target} miravolt_pch_benchmarks "${MIRAVOLT_PCH_BENCHMARK_HEADERS}"
      "${_MIRAVOLT_PCH_CORE_LINKS};benchmark::benchmark")
  elseif(ARG_WIDGETS)
    target_precompile_headers(${target} REUSE_FROM miravolt_pch_widgets)
  elseif(ARG_MESSAGES)
    target_precompile_headers(${target} REUSE_FROM miravolt_pch_wire_users)
  else()
    target_precompile_headers(${target} REUSE_FROM miravolt_pch_core)
  endif()
endfunction()

# AUTOMOC compiles the moc output of a target's headers in one extra translation unit,
# <target>_autogen/mocs_compilation.cpp, unless a source includes it (moc_<header>.cpp): the
# sources of the libraries include the moc output of their own headers, so that it is compiled
# in the source's batch and the headers are not parsed once more for it. That unit is then
# empty, as it is in most test targets (their sources include their own .moc files), yet with
# the target's precompiled header it would still load the header's hundreds of megabytes:
# about two seconds each, for over a hundred targets. miravolt_skip_pch_of_empty_moc_units()
# leaves the precompiled header out of the unit of every target none of whose headers that
# AUTOMOC would read declares a meta-object that no source compiles. Called once, after every
# target is defined.
function(_miravolt_declares_meta_object path out)
  set(${out} FALSE PARENT_SCOPE)
  if(EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
    file(STRINGS "${path}" hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA|K_PLUGIN")
    if(hits)
      set(${out} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

function(_miravolt_moc_unit_may_hold_code target out)
  set(${out} TRUE PARENT_SCOPE)
  miravolt_automoc_sources(${target} absolute_sources known)
  if(NOT known)
    return()
  endif()
  set(included_mocs "")
  foreach(source IN LISTS absolute_sources)
    if(source MATCHES "\\.(cpp|cc|cxx)$" AND EXISTS "${source}")
      file(STRINGS "${source}" includes REGEX "^#include \"moc_[^\"]+\\.cpp\"")
      foreach(include IN LISTS includes)
        string(REGEX REPLACE "^#include \"moc_([^\"]+)\\.cpp\".*" "\\1" stem "${include}")
        list(APPEND included_mocs "${stem}")
      endforeach()
    endif()
  endforeach()
  foreach(source IN LISTS absolute_sources)
    get_filename_component(directory "${source}" DIRECTORY)
    get_filename_component(stem "${source}" NAME_WLE)
    get_filename_component(extension "${source}" LAST_EXT)
    # AUTOMOC reads the listed headers and, beside each source, the headers of its name.
    set(candidates "")
    if(extension MATCHES "^\\.(h|hh|hpp|hxx|H)$")
      list(APPEND candidates "${source}")
    else()
      foreach(suffix .h .hh .hpp .hxx _p.h)
        list(APPEND candidates "${directory}/${stem}${suffix}")
      endforeach()
    endif()
    foreach(candidate IN LISTS candidates)
      get_filename_component(candidate_stem "${candidate}" NAME_WLE)
      if(candidate_stem IN_LIST included_mocs)
        continue()
      endif()
      _miravolt_declares_meta_object("${candidate}" declares)
      if(declares)
        return()
      endif()
    endforeach()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

function(_miravolt_skip_pch_of_empty_moc_units_in directory)
  miravolt_targets_below("${directory}" targets)
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(NOT automoc OR (NOT own AND NOT reused))
      continue()
    endif()
    _miravolt_moc_unit_may_hold_code(${target} holds_code)
    if(NOT holds_code)
      get_target_property(binary_dir ${target} BINARY_DIR)
      get_target_property(autogen_dir ${target} AUTOGEN_BUILD_DIR)
      if(NOT autogen_dir)
        set(autogen_dir "${binary_dir}/${target}_autogen")
      endif()
      set_source_files_properties("${autogen_dir}/mocs_compilation.cpp" TARGET_DIRECTORY ${target}
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

function(miravolt_skip_pch_of_empty_moc_units)
  if(MIRAVOLT_PRECOMPILED_HEADERS)
    _miravolt_skip_pch_of_empty_moc_units_in("${PROJECT_SOURCE_DIR}")
  endif()
endfunction()
