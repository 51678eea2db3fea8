# The TIFF fixtures of testkit use libtiff.
find_package(TIFF REQUIRED)
target_link_libraries(testkit PUBLIC TIFF::TIFF)
