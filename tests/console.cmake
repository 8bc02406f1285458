# KestrelAutoIP end to end, run as a program inside the lab.
kestrel_lab_test(console_test console/ConsoleTest.cpp)
add_dependencies(console_test KestrelAutoIP kestrel-faultshim)
set_property(TEST console_test APPEND PROPERTY LABELS nosanitize)
set_property(TEST console_test APPEND PROPERTY ENVIRONMENT
  "KESTREL_AUTOIP=$<TARGET_FILE:KestrelAutoIP>"
  "KESTREL_FAULTSHIM=$<TARGET_FILE:kestrel-faultshim>")
