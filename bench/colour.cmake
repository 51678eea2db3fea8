# The colour stage against LittleCMS on the same pixels and the same 17x17x17 table. LittleCMS is
# used here only, never linked into a deliverable.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
add_executable(colour_bench ${CMAKE_CURRENT_LIST_DIR}/colour_bench.cpp)
target_link_libraries(colour_bench PRIVATE rastercore_core benchmark::benchmark PkgConfig::LCMS2)
