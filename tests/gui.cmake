# Window program: resources and catalogue, error record, small widgets and dialogs.
kestrel_gui_test(gui_resources_test ${KESTREL_GUI_TEST_DIR}/ResourcesTest.cpp)
kestrel_gui_test(gui_error_test ${KESTREL_GUI_TEST_DIR}/GuiErrorTest.cpp)
kestrel_gui_test(gui_widgets_test ${KESTREL_GUI_TEST_DIR}/WidgetsTest.cpp)
kestrel_gui_test(gui_dialogs_test ${KESTREL_GUI_TEST_DIR}/DialogsTest.cpp)
