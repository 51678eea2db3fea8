# The window system draws text on FreeType, with the faces found through fontconfig.
find_package(Freetype REQUIRED)
find_package(Fontconfig REQUIRED)
target_link_libraries(kqplatform PRIVATE Freetype::Freetype Fontconfig::Fontconfig)

# The desktop display of the window system runs on SDL2 (its X11 and Wayland video drivers).
find_package(SDL2 REQUIRED CONFIG)
file(GLOB KQ_UI_DESKTOP_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/desktop/*.cpp)
target_sources(kqplatform PRIVATE ${KQ_UI_DESKTOP_SOURCES})
target_link_libraries(kqplatform PRIVATE SDL2::SDL2)
# Xlib itself only for what its connections do with a protocol error (desktop/x11_errors.cpp).
find_package(X11 REQUIRED)
target_link_libraries(kqplatform PRIVATE X11::X11)
