# Precompiled headers. Every translation unit of the project parses the same large
# third-party headers (the standard library, Qt Core, QCoro, protobuf, nlohmann/json; in
# tests also GoogleTest); parsing them once per kind of target instead of once per file is
# the cheapest cut of the build's time. The widget-free libraries reuse one precompiled
# header, the screen libraries one with Qt Widgets, tests one with GoogleTest and screen tests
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
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

if(MIRAVOLT_PRECOMPILED_HEADERS)
  find_package(nlohmann_json REQUIRED)
  _miravolt_pch_host(miravolt_pch_core OBJECT "${MIRAVOLT_PCH_CORE_HEADERS}"
    "${_MIRAVOLT_PCH_CORE_LINKS}")
  _miravolt_pch_host(miravolt_pch_widgets OBJECT "${MIRAVOLT_PCH_WIDGET_HEADERS}"
    "${_MIRAVOLT_PCH_CORE_LINKS};Qt6::Widgets")
endif()

# A test's precompiled header comes from <host>, made where the first test asks for it.
function(_miravolt_reuse_test_pch target host headers links)
  if(NOT TARGET ${host})
    _miravolt_pch_host(${host} EXECUTABLE "${headers}" "${links}")
  endif()
  target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()

# miravolt_use_precompiled_headers(<target> [WIDGETS] [TESTS|WIRE]): reuse a shared precompiled
# header: the one of the libraries (Qt Core, QCoro, protobuf, JSON), of the screen libraries
# (WIDGETS: the same and Qt Widgets), of the tests (TESTS: the same and GoogleTest; with WIDGETS
# also Qt Widgets and Qt Test) or of the wire messages (protobuf only: that library does not
# use Qt). The precompiled test headers are built where the first test asks for them, under
# the tests' compile options.
function(miravolt_use_precompiled_headers target)
  cmake_parse_arguments(ARG "TESTS;WIDGETS;WIRE" "" "" ${ARGN})
  if(NOT MIRAVOLT_PRECOMPILED_HEADERS)
    return()
  endif()
  # -pthread (which defines _REENTRANT) reaches some targets through grpc++; every user of a
  # shared precompiled header compiles with it so that all agree on the macro.
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${target} PRIVATE -pthread)
  if(ARG_WIRE)
    target_precompile_headers(${target} PRIVATE ${MIRAVOLT_PCH_WIRE_HEADERS})
  elseif(ARG_TESTS AND ARG_WIDGETS)
    # Qt Test's header includes its network helpers when QT_NETWORK_LIB is defined, and
    # the GUI tests all reach Qt Network, so the header is built with it too.
    _miravolt_reuse_test_pch(${target} miravolt_pch_gui_tests "${MIRAVOLT_PCH_GUI_TEST_HEADERS}"
      "${_MIRAVOLT_PCH_CORE_LINKS};Qt6::Widgets;Qt6::Network;Qt6::Test;GTest::gtest;GTest::gmock")
  elseif(ARG_TESTS)
    _miravolt_reuse_test_pch(${target} miravolt_pch_tests "${MIRAVOLT_PCH_TEST_HEADERS}"
      "${_MIRAVOLT_PCH_CORE_LINKS};GTest::gtest;GTest::gmock")
  elseif(ARG_WIDGETS)
    target_precompile_headers(${target} REUSE_FROM miravolt_pch_widgets)
  else()
    target_precompile_headers(${target} REUSE_FROM miravolt_pch_core)
  endif()
endfunction()
