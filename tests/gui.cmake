# Window program: resources and catalogue, error record, small widgets and dialogs.
kestrel_gui_test(gui_resources_test ${KESTREL_GUI_TEST_DIR}/ResourcesTest.cpp)
kestrel_gui_test(gui_error_test ${KESTREL_GUI_TEST_DIR}/GuiErrorTest.cpp)
kestrel_gui_test(gui_widgets_test ${KESTREL_GUI_TEST_DIR}/WidgetsTest.cpp)
kestrel_gui_test(gui_dialogs_test
  ${KESTREL_GUI_TEST_DIR}/DialogsTest.cpp ${KESTREL_GUI_TEST_DIR}/NothrowNewFault.cpp)
# The left pane against the core and simulated cameras: tree, property table, selection
# across refreshes, the refresh animation.
kestrel_gui_lab_test(gui_tree_lab_test ${KESTREL_GUI_TEST_DIR}/TreeLabTest.cpp)
# The left pane when the core fails under it (an address query, the interface threads of a
# refresh); its own wrappers of ioctl and pthread_create keep it in a binary of its own.
kestrel_gui_lab_test(gui_tree_fault_lab_test ${KESTREL_GUI_TEST_DIR}/TreeFaultLabTest.cpp)
kestrel_gui_test(gui_font_setting_test ${KESTREL_GUI_TEST_DIR}/FontSettingTest.cpp)
# The window program's refresh job on its own thread, against simulated cameras.
kestrel_gui_lab_test(gui_refresh_job_test
  ${KESTREL_GUI_TEST_DIR}/RefreshJobTest.cpp ${KESTREL_GUI_TEST_DIR}/MainWindowLab.cpp)
# Main window against the core and simulated cameras: start-up, refresh, Help menu.
kestrel_gui_lab_test(gui_main_window_test
  ${KESTREL_GUI_TEST_DIR}/MainWindowTest.cpp ${KESTREL_GUI_TEST_DIR}/MainWindowLab.cpp)
# Kestrel's start-up to the end of its event loop, with failures from the binary's own
# pthread_create and pthread_mutex_init: kept in a binary of its own so no other test runs
# with the wrappers.
kestrel_gui_lab_test(gui_main_window_life_test
  ${KESTREL_GUI_TEST_DIR}/MainWindowLifeTest.cpp ${KESTREL_GUI_TEST_DIR}/MainWindowLab.cpp
  ${KESTREL_GUI_TEST_DIR}/NothrowNewFault.cpp)
if(TARGET gui_main_window_life_test)
  target_link_libraries(gui_main_window_life_test PRIVATE ${CMAKE_DL_LIBS})
endif()
# The built program as a whole process on a virtual X display of its own (Xvfb), closed as a
# window manager closes it; its failed start-up comes from the fault-injection preload, which
# a sanitizer runtime cannot share.
if(TARGET Kestrel)
  find_package(X11 REQUIRED)
  kestrel_gui_lab_test(gui_program_test ${KESTREL_GUI_TEST_DIR}/ProgramTest.cpp)
  target_link_libraries(gui_program_test PRIVATE X11::X11)
  add_dependencies(gui_program_test Kestrel kestrel-faultshim)
  set_property(TEST gui_program_test APPEND PROPERTY LABELS nosanitize)
  set_property(TEST gui_program_test APPEND PROPERTY ENVIRONMENT
    "KESTREL_GUI_PROGRAM=$<TARGET_FILE:Kestrel>" "KESTREL_FAULTSHIM=$<TARGET_FILE:kestrel-faultshim>")
endif()

# Window program: the IP configuration panel in the main window and what its buttons do,
# against the device core and simulated cameras.
kestrel_gui_lab_test(gui_panel_fields_lab_test ${KESTREL_GUI_TEST_DIR}/PanelFieldsLabTest.cpp)
kestrel_gui_lab_test(gui_panel_save_lab_test ${KESTREL_GUI_TEST_DIR}/PanelSaveLabTest.cpp)
kestrel_gui_lab_test(gui_panel_reset_lab_test ${KESTREL_GUI_TEST_DIR}/PanelResetLabTest.cpp)
kestrel_gui_lab_test(gui_panel_auto_config_lab_test ${KESTREL_GUI_TEST_DIR}/PanelAutoConfigLabTest.cpp)
