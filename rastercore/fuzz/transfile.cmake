# Fuzz target of the trans-file reader over the shared replay driver: transfile_fuzz_replay runs
# the seeds (written trans files and edge cases) and a bounded run of mutations as a test; with
# clang, transfile_fuzz is the libFuzzer program.
kq_add_fuzz_target(transfile_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/transfile_fuzz.cpp LIBS rastercore_core
                   ITERATIONS 20000)
