# Fuzz target of the trans-file reader. transfile_fuzz_replay, built with any compiler, replays
# files or a bounded run of deterministic mutations of written trans files, and runs as a test so
# that the sanitizer build walks the mutations; with clang, transfile_fuzz is the libFuzzer
# program.
if(KQ_BUILD_TESTS)
  add_executable(transfile_fuzz_replay ${CMAKE_CURRENT_LIST_DIR}/transfile_fuzz.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/transfile_replay_main.cpp)
  target_link_libraries(transfile_fuzz_replay PRIVATE rastercore_core)
  set_target_properties(transfile_fuzz_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KQ_TEST_DIR})
  add_test(NAME transfile_fuzz_replay COMMAND transfile_fuzz_replay --iterations 20000)
endif()
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer")
  check_cxx_source_compiles("
    #include <cstddef>
    #include <cstdint>
    extern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }" KQ_HAVE_LIBFUZZER)
  unset(CMAKE_REQUIRED_FLAGS)
  if(KQ_HAVE_LIBFUZZER)
    add_executable(transfile_fuzz ${CMAKE_CURRENT_LIST_DIR}/transfile_fuzz.cpp)
    target_compile_options(transfile_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_options(transfile_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_libraries(transfile_fuzz PRIVATE rastercore_core)
    set_target_properties(transfile_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KQ_TEST_DIR})
  endif()
endif()
