# The PNG fixtures of testkit use libpng.
find_package(PNG REQUIRED)
target_link_libraries(testkit PUBLIC PNG::PNG)
