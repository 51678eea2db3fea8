# The tests on screen talk to their own X server: XTest for input, DAMAGE to wait for drawing,
# XFIXES to read the pointer's cursor.
find_package(X11 REQUIRED)
target_link_libraries(testkit PRIVATE X11::X11 X11::Xtst X11::Xdamage X11::Xfixes)
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/screen.cpp APPEND PROPERTY COMPILE_DEFINITIONS
             KQ_SCREENS_DIR="${CMAKE_BINARY_DIR}/screens")
