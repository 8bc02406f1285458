# ARP probe, camera IP commands and the configure-all engine: lab tests.
set(IPCFG_TEST_DIR ${CMAKE_CURRENT_SOURCE_DIR}/ipcfg)
kestrel_lab_test(ipcfg_arp_lab_test ${IPCFG_TEST_DIR}/ArpLabTest.cpp)
kestrel_lab_test(ipcfg_camera_commands_lab_test ${IPCFG_TEST_DIR}/CameraCommandsLabTest.cpp)
kestrel_lab_test(ipcfg_config_all_lab_test ${IPCFG_TEST_DIR}/ConfigAllLabTest.cpp)
