# A whole KestrelAutoIP run with 1, 10 and 50 cameras to configure.
kestrel_bench(kestrel-bench-autoip ${CMAKE_CURRENT_SOURCE_DIR}/AutoIPBench.cpp)
add_dependencies(kestrel-bench-autoip KestrelAutoIP)
add_custom_target(run-kestrel-bench-autoip-program
  COMMAND ${CMAKE_COMMAND} -E env KESTREL_SIMCAM=$<TARGET_FILE:kestrel-simcam>
          ${KESTREL_LAB_RUN} $<TARGET_FILE:kestrel-bench-autoip> $<TARGET_FILE:KestrelAutoIP>
  DEPENDS kestrel-bench-autoip
  USES_TERMINAL)
