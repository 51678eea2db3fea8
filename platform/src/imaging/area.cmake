# Imaging decodes and encodes PNG files through libpng and decodes JPEG files through libjpeg
# and TIFF files through libtiff.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(TIFF REQUIRED)
target_link_libraries(kqplatform PRIVATE PNG::PNG JPEG::JPEG TIFF::TIFF)
