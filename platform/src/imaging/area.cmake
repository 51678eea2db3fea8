# Imaging decodes and encodes PNG files through libpng and decodes JPEG files through libjpeg.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
target_link_libraries(kqplatform PRIVATE PNG::PNG JPEG::JPEG)
