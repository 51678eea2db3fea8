# The window system draws text on FreeType, with the faces found through fontconfig.
find_package(Freetype REQUIRED)
find_package(Fontconfig REQUIRED)
target_link_libraries(kqplatform PRIVATE Freetype::Freetype Fontconfig::Fontconfig)
