# Device core foundation: errors and helpers, address arithmetic, camera
# record, UDP socket (loopback only), and discovery against simulated cameras.
set(KESTREL_FOUND_DIR ${CMAKE_CURRENT_SOURCE_DIR}/foundation)

kestrel_unit_test(core_errors_test ${KESTREL_FOUND_DIR}/CoreErrorsTest.cpp)
kestrel_unit_test(ipcalc_test ${KESTREL_FOUND_DIR}/IpcalcTest.cpp)
kestrel_unit_test(device_info_test ${KESTREL_FOUND_DIR}/DeviceInfoTest.cpp)
kestrel_unit_test(udp_comm_test ${KESTREL_FOUND_DIR}/UdpCommTest.cpp)

kestrel_lab_test(discovery_lab_test ${KESTREL_FOUND_DIR}/DiscoveryLabTest.cpp)
