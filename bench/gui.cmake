# The window program: start to the first tree, CPU time while a refresh runs, peak memory.
if(TARGET kestrel_gui)
  kestrel_bench(kestrel-bench-gui ${CMAKE_CURRENT_SOURCE_DIR}/GuiBench.cpp)
  target_link_libraries(kestrel-bench-gui PRIVATE kestrel_gui)
  kestrel_add_resources(kestrel-bench-gui)
endif()
