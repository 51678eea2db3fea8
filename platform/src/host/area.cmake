# The machine settings are JSON.
find_package(nlohmann_json 3 REQUIRED)
target_link_libraries(kqplatform PRIVATE nlohmann_json::nlohmann_json)
