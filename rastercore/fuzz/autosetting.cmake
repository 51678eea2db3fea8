# Fuzz target of the job setup: the AutoSetting file and pages opened on arbitrary parameter
# blocks. autosetting_fuzz_replay, built with any compiler, replays files or a bounded run of
# deterministic mutations and runs as a test so that the sanitizer build walks them; with clang,
# autosetting_fuzz is the libFuzzer program.
if(KQ_BUILD_TESTS)
  add_executable(autosetting_fuzz_replay ${CMAKE_CURRENT_LIST_DIR}/autosetting_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/autosetting_replay_main.cpp)
  target_link_libraries(autosetting_fuzz_replay PRIVATE rastercore_core testkit)
  set_target_properties(autosetting_fuzz_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KQ_TEST_DIR})
  add_test(NAME autosetting_fuzz_replay COMMAND autosetting_fuzz_replay --iterations 3000)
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
    add_executable(autosetting_fuzz ${CMAKE_CURRENT_LIST_DIR}/autosetting_fuzz.cpp)
    target_compile_options(autosetting_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_options(autosetting_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_libraries(autosetting_fuzz PRIVATE rastercore_core testkit)
    set_target_properties(autosetting_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KQ_TEST_DIR})
  endif()
endif()
