# Tests of the lab itself (namespaces, simulated camera, captures, teardown).
# They do not use the device core, so they build without it.
add_executable(lab_selftest ${CMAKE_CURRENT_SOURCE_DIR}/lab/LabSelfTest.cpp)
target_link_libraries(lab_selftest PRIVATE kestrel_lab GTest::gtest GTest::gtest_main)
target_compile_definitions(lab_selftest PRIVATE
  KESTREL_LAB_RUN="${CMAKE_CURRENT_SOURCE_DIR}/lab/lab-run.sh")
add_dependencies(lab_selftest kestrel-simcam)
add_test(NAME lab_selftest
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/lab/lab-run.sh $<TARGET_FILE:lab_selftest>)
# Serial: its sweep test makes names of dead runs on purpose, which any other lab starting at
# the same moment is entitled to sweep away first.
set_tests_properties(lab_selftest PROPERTIES LABELS lab TIMEOUT 600 RUN_SERIAL TRUE
                     ENVIRONMENT "KESTREL_SIMCAM=$<TARGET_FILE:kestrel-simcam>")
