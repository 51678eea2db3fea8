# Imaging decodes and encodes PNG files through libpng.
find_package(PNG REQUIRED)
target_link_libraries(kqplatform PRIVATE PNG::PNG)
