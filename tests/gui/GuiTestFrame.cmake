# Frame of the window program's tests: real widgets on Qt's offscreen platform (or the
# display that QT_QPA_PLATFORM names), driven with QTest as a user would. Included before
# the test lists, so that any of them may call these functions. Without the window program
# (KESTREL_BUILD_GUI=OFF) the functions add nothing.
if(NOT TARGET kestrel_gui)
  function(kestrel_gui_test name)
  endfunction()
  function(kestrel_gui_lab_test name)
  endfunction()
  return()
endif()
find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
set(KESTREL_GUI_TEST_DIR ${CMAKE_CURRENT_SOURCE_DIR}/gui)
set(KESTREL_GUI_LAB_RUN ${CMAKE_CURRENT_SOURCE_DIR}/lab/lab-run.sh)

# main() that sets up the application as Kestrel's main does, and the helpers every
# window test uses (answering modal boxes, screenshots, bounded waits).
add_library(kestrel_gui_testmain STATIC
  ${KESTREL_GUI_TEST_DIR}/GuiTestMain.cpp ${KESTREL_GUI_TEST_DIR}/GuiTestUtil.cpp)
set_target_properties(kestrel_gui_testmain PROPERTIES AUTOMOC ON)
target_include_directories(kestrel_gui_testmain PUBLIC ${KESTREL_GUI_TEST_DIR})
target_link_libraries(kestrel_gui_testmain PUBLIC kestrel_gui Qt5::Test GTest::gtest)
target_compile_definitions(kestrel_gui_testmain PRIVATE
  KESTREL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/${KESTREL_VARIANT}")

# Builds every window test (and the program, when it exists): the ARM64 tree of the test
# command builds only this.
add_custom_target(kestrel_gui_tests)
if(TARGET Kestrel)
  add_dependencies(kestrel_gui_tests Kestrel)
endif()

# Window test without network beyond loopback.
function(kestrel_gui_test name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE kestrel_gui_testmain)
  kestrel_add_resources(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS gui)
  add_dependencies(kestrel_gui_tests ${name})
endfunction()

# Window test against the core and simulated cameras, inside a lab of its own.
function(kestrel_gui_lab_test name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE kestrel_gui_testmain kestrel_lab)
  kestrel_add_resources(${name})
  add_dependencies(${name} kestrel-simcam)
  add_test(NAME ${name}
           COMMAND ${KESTREL_GUI_LAB_RUN} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES LABELS "gui;lab" TIMEOUT 900
    ENVIRONMENT "KESTREL_SIMCAM=$<TARGET_FILE:kestrel-simcam>")
  add_dependencies(kestrel_gui_tests ${name})
endfunction()
