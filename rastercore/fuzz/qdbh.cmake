# Fuzz target of the error-diffusion parameter file reader (.qdbh). qdbh_fuzz_replay, built with
# any compiler, replays files or a bounded run of deterministic mutations of the generator's
# files and a few edge cases, and runs as a test so that the sanitizer build walks the
# mutations; with clang, qdbh_fuzz is the libFuzzer program.
if(KQ_BUILD_TESTS)
  add_executable(qdbh_fuzz_replay ${CMAKE_CURRENT_LIST_DIR}/qdbh_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/qdbh_replay_main.cpp)
  target_link_libraries(qdbh_fuzz_replay PRIVATE rastercore_core testkit)
  set_target_properties(qdbh_fuzz_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KQ_TEST_DIR})
  add_test(NAME qdbh_fuzz_replay COMMAND qdbh_fuzz_replay --iterations 1000)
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
    add_executable(qdbh_fuzz ${CMAKE_CURRENT_LIST_DIR}/qdbh_fuzz.cpp)
    target_compile_options(qdbh_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_options(qdbh_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_libraries(qdbh_fuzz PRIVATE rastercore_core)
    set_target_properties(qdbh_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KQ_TEST_DIR})
  endif()
endif()
