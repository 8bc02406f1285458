# Window program: resources and catalogue, error record, small widgets and dialogs.
kestrel_gui_test(gui_resources_test ${KESTREL_GUI_TEST_DIR}/ResourcesTest.cpp)
kestrel_gui_test(gui_error_test ${KESTREL_GUI_TEST_DIR}/GuiErrorTest.cpp)
kestrel_gui_test(gui_widgets_test ${KESTREL_GUI_TEST_DIR}/WidgetsTest.cpp)
kestrel_gui_test(gui_dialogs_test ${KESTREL_GUI_TEST_DIR}/DialogsTest.cpp)
# Main window against the core and simulated cameras: start-up, refresh, Help menu.
kestrel_gui_lab_test(gui_main_window_test
  ${KESTREL_GUI_TEST_DIR}/MainWindowTest.cpp ${KESTREL_GUI_TEST_DIR}/MainWindowLab.cpp)
# Kestrel's start-up to the end of its event loop, with failures from the binary's own
# pthread_create and pthread_mutex_init: kept in a binary of its own so no other test runs
# with the wrappers.
kestrel_gui_lab_test(gui_main_window_life_test
  ${KESTREL_GUI_TEST_DIR}/MainWindowLifeTest.cpp ${KESTREL_GUI_TEST_DIR}/MainWindowLab.cpp)
target_link_libraries(gui_main_window_life_test PRIVATE ${CMAKE_DL_LIBS})
