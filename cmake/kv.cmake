# Precompiled headers: the standard library, Qt, JSON and coroutine headers that
# nearly every file includes, compiled once per target instead of once per file.
option(KV_PCH "Precompile the headers most files include" ON)
set(KV_PCH_HEADERS
  <algorithm> <chrono> <functional> <map> <memory> <optional> <string> <utility> <vector>
  <QByteArray> <QDir> <QFile> <QFileInfo> <QList> <QObject> <QPointer> <QString> <QStringList>
  <QTimer> <QUrl> <nlohmann/json.hpp> <qcoro/qcorotask.h>)

# kv_precompile(TARGET [HEADER...]): the common headers and these, for C++ only.
function(kv_precompile target)
  if(KV_PCH)
    foreach(header ${KV_PCH_HEADERS} ${ARGN})
      target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
    endforeach()
  endif()
endfunction()

# The test programs that the sanitizer build builds and runs (label "sanitize"):
# those that reach the parsers, the engine and the controller, the screens on
# the controller among them, and the one that quits the whole program in every
# state (host/CMakeLists.txt). The others (whole programs, browsers, network
# namespaces, the screens program) run only in the plain build.
set(KV_SANITIZED_TESTS embedding_tests host_tests app_tests peer_tests screens_tests)
if(KV_SANITIZE)
  add_custom_target(kv_sanitized_tests)
endif()

# kv_add_test(NAME SOURCES ... LIBS ... [GUI] [TIMEOUT s] [RESOURCE_LOCK name])
# One GoogleTest program; each test case runs as its own ctest test.
# GUI tests get a QApplication (offscreen), the others a QCoreApplication.
# Tests holding the same RESOURCE_LOCK never run at the same time.
include(GoogleTest)

function(kv_add_test name)
  cmake_parse_arguments(T "GUI" "TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(T_LOCK)
  if(T_RESOURCE_LOCK)
    set(T_LOCK RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE kv_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE kv_test_main_core)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  kv_precompile(${name} <gtest/gtest.h> <QTemporaryDir>)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(T_LABELS)
  if(name IN_LIST KV_SANITIZED_TESTS)
    set(T_LABELS LABELS sanitize)
    if(KV_SANITIZE)
      add_dependencies(kv_sanitized_tests ${name})
    endif()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    # One variable per property: a list inside PROPERTIES would be split.
    PROPERTIES TIMEOUT ${T_TIMEOUT}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ENVIRONMENT_MODIFICATION "KV_BUILD_DIR=set:${CMAKE_BINARY_DIR}"
               ${T_LOCK} ${T_LABELS})
endfunction()
