# Fuzz target of the colour and ink stages' table readers (calibration, gamma, improve, chroma,
# colour LUT, white tables). colour_fuzz_replay, built with any compiler, replays files or a
# bounded run of deterministic mutations of the generated tables, and runs as a test so that the
# sanitizer build walks the mutations; with clang, colour_fuzz is the libFuzzer program.
if(KQ_BUILD_TESTS)
  add_executable(colour_fuzz_replay ${CMAKE_CURRENT_LIST_DIR}/colour_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/colour_replay_main.cpp)
  target_link_libraries(colour_fuzz_replay PRIVATE rastercore_core testkit)
  set_target_properties(colour_fuzz_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KQ_TEST_DIR})
  add_test(NAME colour_fuzz_replay COMMAND colour_fuzz_replay --iterations 2000)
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
    add_executable(colour_fuzz ${CMAKE_CURRENT_LIST_DIR}/colour_fuzz.cpp)
    target_compile_options(colour_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_options(colour_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_libraries(colour_fuzz PRIVATE rastercore_core)
    set_target_properties(colour_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KQ_TEST_DIR})
  endif()
endif()
