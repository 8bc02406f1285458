# Window program: the IP configuration panel in the main window and what its buttons do,
# against the device core and simulated cameras.
kestrel_gui_lab_test(gui_panel_fields_lab_test ${KESTREL_GUI_TEST_DIR}/PanelFieldsLabTest.cpp)
kestrel_gui_lab_test(gui_panel_save_lab_test ${KESTREL_GUI_TEST_DIR}/PanelSaveLabTest.cpp)
kestrel_gui_lab_test(gui_panel_reset_lab_test ${KESTREL_GUI_TEST_DIR}/PanelResetLabTest.cpp)
kestrel_gui_lab_test(gui_panel_auto_config_lab_test ${KESTREL_GUI_TEST_DIR}/PanelAutoConfigLabTest.cpp)
