# The driver host reads its pages from PNG files.
find_package(PNG REQUIRED)
target_link_libraries(kqplatform PRIVATE PNG::PNG)
