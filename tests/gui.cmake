# Window program tests: real widgets on Qt's offscreen platform (or the display that
# QT_QPA_PLATFORM names), driven with QTest as a user would.
if(NOT TARGET kestrel_gui)
  return()
endif()
find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
set(KESTREL_GUI_TEST_DIR ${CMAKE_CURRENT_SOURCE_DIR}/gui)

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

# Environment of every window test. Under AddressSanitizer the leak check skips what the
# system's font and display libraries keep until exit.
set(KESTREL_GUI_TEST_ENV "")
if(KESTREL_SANITIZE STREQUAL "address")
  list(APPEND KESTREL_GUI_TEST_ENV
    "LSAN_OPTIONS=suppressions=${KESTREL_GUI_TEST_DIR}/lsan.supp:print_suppressions=0")
endif()

# Window test without network beyond loopback.
function(kestrel_gui_test name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE kestrel_gui_testmain)
  kestrel_add_resources(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES LABELS gui ENVIRONMENT "${KESTREL_GUI_TEST_ENV}")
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
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/lab/lab-run.sh $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES LABELS "gui;lab" TIMEOUT 900
    ENVIRONMENT "KESTREL_SIMCAM=$<TARGET_FILE:kestrel-simcam>;${KESTREL_GUI_TEST_ENV}")
  add_dependencies(kestrel_gui_tests ${name})
endfunction()

kestrel_gui_test(gui_resources_test ${KESTREL_GUI_TEST_DIR}/ResourcesTest.cpp)
kestrel_gui_test(gui_error_test ${KESTREL_GUI_TEST_DIR}/GuiErrorTest.cpp)
kestrel_gui_test(gui_widgets_test ${KESTREL_GUI_TEST_DIR}/WidgetsTest.cpp)
kestrel_gui_test(gui_dialogs_test ${KESTREL_GUI_TEST_DIR}/DialogsTest.cpp)
