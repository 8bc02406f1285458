# Object tree, device manager and refresh job against simulated cameras.
set(KESTREL_TREE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tree)

kestrel_lab_test(tree_refresh_lab_test ${KESTREL_TREE_DIR}/RefreshLabTest.cpp)
kestrel_lab_test(tree_job_lab_test ${KESTREL_TREE_DIR}/RefreshJobLabTest.cpp)
# Wraps ioctl to make one interface's address query fail; kept in a binary
# of its own so no other test runs with the wrapper.
kestrel_lab_test(tree_address_lost_lab_test ${KESTREL_TREE_DIR}/AddressLostLabTest.cpp)
# Bursts of answers: hundreds of cameras at once, a flood of malformed
# datagrams, and the receive buffer with and without CAP_NET_ADMIN.
kestrel_lab_test(tree_burst_lab_test ${KESTREL_TREE_DIR}/BurstLabTest.cpp)
