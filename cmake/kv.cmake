# kv_add_test(NAME SOURCES ... LIBS ... [GUI] [TIMEOUT s])
# One GoogleTest program; each test case runs as its own ctest test.
# GUI tests get a QApplication (offscreen), the others a QCoreApplication.
include(GoogleTest)

function(kv_add_test name)
  cmake_parse_arguments(T "GUI" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE kv_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE kv_test_main_core)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    # One variable per property: a list inside PROPERTIES would be split.
    PROPERTIES TIMEOUT ${T_TIMEOUT}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ENVIRONMENT_MODIFICATION "KV_BUILD_DIR=set:${CMAKE_BINARY_DIR}")
endfunction()
