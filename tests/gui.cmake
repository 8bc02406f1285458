# Window program: resources and catalogue, error record, small widgets and dialogs.
kestrel_gui_test(gui_resources_test ${KESTREL_GUI_TEST_DIR}/ResourcesTest.cpp)
kestrel_gui_test(gui_error_test ${KESTREL_GUI_TEST_DIR}/GuiErrorTest.cpp)
kestrel_gui_test(gui_widgets_test ${KESTREL_GUI_TEST_DIR}/WidgetsTest.cpp)
kestrel_gui_test(gui_dialogs_test ${KESTREL_GUI_TEST_DIR}/DialogsTest.cpp)
# The left pane against the core and simulated cameras: tree, property table, selection
# across refreshes, the refresh animation.
kestrel_gui_lab_test(gui_tree_lab_test ${KESTREL_GUI_TEST_DIR}/TreeLabTest.cpp)
# The left pane when the core fails under it (an address query, the interface threads of a
# refresh); its own wrappers of ioctl and pthread_create keep it in a binary of its own.
kestrel_gui_lab_test(gui_tree_fault_lab_test ${KESTREL_GUI_TEST_DIR}/TreeFaultLabTest.cpp)
