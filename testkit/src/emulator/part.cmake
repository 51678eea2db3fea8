# The printer emulator as a program of its own, for manual runs and other processes.
add_executable(kqprinteremu ${CMAKE_CURRENT_SOURCE_DIR}/programs/printer_emulator_main.cpp)
target_link_libraries(kqprinteremu PRIVATE testkit)
set_target_properties(kqprinteremu PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KQ_TEST_DIR})
