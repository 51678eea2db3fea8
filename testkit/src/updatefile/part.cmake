# A firmware update file of this model written by a program of its own, for manual runs of the
# updater (./run flashkit).
add_executable(kqupdatefile ${CMAKE_CURRENT_SOURCE_DIR}/programs/update_file_main.cpp)
target_link_libraries(kqupdatefile PRIVATE testkit)
set_target_properties(kqupdatefile PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KQ_TEST_DIR})
