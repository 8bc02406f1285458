# Network interfaces, interface records, the object base and the GVCP control
# channel.
set(KESTREL_CTRL_DIR ${CMAKE_CURRENT_SOURCE_DIR}/ctrl)

kestrel_unit_test(interface_info_test ${KESTREL_CTRL_DIR}/InterfaceInfoTest.cpp)

kestrel_lab_test(nic_adapter_lab_test ${KESTREL_CTRL_DIR}/NICAdapterLabTest.cpp)
kestrel_lab_test(ctrl_port_lab_test ${KESTREL_CTRL_DIR}/CtrlPortLabTest.cpp)
