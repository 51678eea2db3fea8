# Shared build settings and helpers for every module.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 11)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

# Every deliverable lands in build/bin; tests in build/tests. Everything finds its shared
# objects in bin through the build rpath.
set(KQ_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
set(KQ_TEST_DIR ${CMAKE_BINARY_DIR}/tests)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${KQ_BIN_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${KQ_BIN_DIR})
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_BUILD_RPATH ${KQ_BIN_DIR})

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(KQ_WERROR)
  add_compile_options(-Werror)
endif()

if(KQ_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(KQ_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT KQ_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KQ_SANITIZE must be empty, 'address' or 'thread'")
endif()
if(NOT KQ_SANITIZE STREQUAL "" AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # clang links the sanitizer runtime into programs only, and the C++ part of it into C++ links:
  # a C program over a C++ module (the C smoke tests) asks for it by name.
  add_link_options($<$<LINK_LANGUAGE:C>:-fsanitize-link-c++-runtime>)
endif()

# The fuzz build: coverage instrumentation in every library and program, so that a fuzz target
# sees the edges of the module it drives and not only its own few lines.
if(KQ_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT KQ_SANITIZE STREQUAL "address")
    message(FATAL_ERROR "KQ_FUZZ needs clang and KQ_SANITIZE=address")
  endif()
  # The ignore list names the table builders whose edges every input takes alike.
  add_compile_options(-fsanitize=fuzzer-no-link
                      -fsanitize-coverage-ignorelist=${CMAKE_CURRENT_LIST_DIR}/../testkit/fuzz/coverage_ignore.txt)
endif()

# Links a shared module so that a symbol left undefined is a link error. Under clang's
# sanitizers a shared object leaves the runtime's symbols to the program, so the check is off.
function(kq_no_undefined target)
  if(KQ_SANITIZE STREQUAL "" OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
endfunction()

find_package(Threads REQUIRED)
if(KQ_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# Adds a module folder. A folder that is missing is a configure error: the package is one whole,
# and a lost module must not drop its programs without a word.
function(kq_add_module dir)
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    message(FATAL_ERROR "module ${dir} is missing (no ${dir}/CMakeLists.txt)")
  endif()
  add_subdirectory(${dir})
endfunction()

# A shared module as the package names it: <name>.so without the lib prefix, in bin/.
function(kq_shared_module target)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${target})
endfunction()

# A module's export list: only the package's C names stay visible.
function(kq_export_map target mapfile)
  target_link_options(${target} PRIVATE "LINKER:--version-script=${mapfile}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${mapfile})
endfunction()

# One GoogleTest executable per module: kq_add_test(<name> SOURCES ... LIBS ... [LABELS ...]
# [TIMEOUT seconds]). A suite that runs threads carries the label "threads" so the ThreadSanitizer
# build runs it.
function(kq_add_test name)
  if(NOT KQ_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_SOURCES)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  # Marks a test program (the class library then leaves main to GoogleTest).
  set_target_properties(${name} PROPERTIES KQ_TEST ON)
  target_link_libraries(${name} PRIVATE ${T_LIBS} testkit testkit_headless GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KQ_TEST_DIR})
  # A program a test starts without naming a root works on the build's own default machine, never
  # on the one of the user running the suite; and in one language whatever the user's locale (the
  # package's setup gives a machine the locale's language, LC_ALL first).
  set(properties ENVIRONMENT "XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-data-home" ENVIRONMENT_MODIFICATION
                 "LC_ALL=set:C.UTF-8")
  if(T_LABELS)
    list(APPEND properties LABELS "${T_LABELS}")
  endif()
  if(T_TIMEOUT)
    list(APPEND properties TIMEOUT ${T_TIMEOUT})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 WORKING_DIRECTORY ${KQ_TEST_DIR} PROPERTIES ${properties})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/kqres.cmake)

# A fuzz target: kq_add_fuzz_target(<name> SOURCES ... LIBS ... [INCLUDES ...] [ITERATIONS n]
#                                   [MAX_LEN bytes] [OWN_MUTATION]).
# The sources define LLVMFuzzerTestOneInput and kq::fuzz::Seeds() (testkit/fuzz.h), and with
# OWN_MUTATION also kq::fuzz::Mutate (otherwise the generic one, testkit/fuzz/mutate.cpp, is
# used). With any compiler <name>_replay is the shared replay driver over them and runs as a
# test (the seeds and n deterministic mutations), so the sanitizer build walks them; it also
# writes the seeds out as the corpus of a libFuzzer run. In the fuzz build (KQ_FUZZ) <name> is
# also the libFuzzer program over the same sources and libraries (all of them instrumented), with
# the target's own mutation as libFuzzer's custom mutator where it has one. `./run fuzz` runs them,
# with inputs of up to MAX_LEN bytes where it is given (fuzz/<name>.max_len), else of libFuzzer's
# own choice (the largest seed).
function(kq_add_fuzz_target name)
  if(NOT KQ_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(F "OWN_MUTATION" "ITERATIONS;MAX_LEN" "SOURCES;LIBS;INCLUDES" ${ARGN})
  if(NOT F_ITERATIONS)
    set(F_ITERATIONS 3000)
  endif()
  set(mutation ${PROJECT_SOURCE_DIR}/testkit/fuzz/mutate.cpp)
  if(F_OWN_MUTATION)
    set(mutation "")
  endif()
  add_executable(${name}_replay ${F_SOURCES} ${mutation} ${PROJECT_SOURCE_DIR}/testkit/fuzz/replay_main.cpp)
  target_link_libraries(${name}_replay PRIVATE ${F_LIBS} testkit)
  target_include_directories(${name}_replay PRIVATE ${F_INCLUDES})
  set_target_properties(${name}_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KQ_TEST_DIR})
  add_test(NAME ${name}_replay COMMAND ${name}_replay --iterations ${F_ITERATIONS})
  if(KQ_FUZZ)
    set(custom "")
    if(F_OWN_MUTATION)
      set(custom ${PROJECT_SOURCE_DIR}/testkit/fuzz/custom_mutator.cpp)
    endif()
    add_executable(${name} ${F_SOURCES} ${custom})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${F_LIBS} testkit)
    target_include_directories(${name} PRIVATE ${F_INCLUDES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    set_property(GLOBAL APPEND PROPERTY KQ_FUZZ_TARGETS ${name})
    if(F_MAX_LEN)
      file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${name}.max_len "${F_MAX_LEN}\n")
    endif()
  endif()
endfunction()

# The list of fuzz targets for `./run fuzz` (fuzz/targets.txt) and one target that builds them.
function(kq_fuzz_summary)
  get_property(targets GLOBAL PROPERTY KQ_FUZZ_TARGETS)
  if(NOT targets)
    return()
  endif()
  list(JOIN targets "\n" lines)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz/targets.txt "${lines}\n")
  set(replays "")
  foreach(t ${targets})
    list(APPEND replays ${t}_replay)
  endforeach()
  add_custom_target(fuzzers DEPENDS ${targets} ${replays})
endfunction()
