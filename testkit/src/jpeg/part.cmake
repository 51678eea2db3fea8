# The JPEG fixtures of testkit use libjpeg.
find_package(JPEG REQUIRED)
target_link_libraries(testkit PUBLIC JPEG::JPEG)
