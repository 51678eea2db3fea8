# Fuzz target of the trans-file reader, over the shared replay driver with written trans files
# as seeds and a mutation over the format's record tags (transfile_seeds.cpp).
kq_add_fuzz_target(transfile_fuzz
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/transfile_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/transfile_seeds.cpp
                   LIBS rastercore_internals ITERATIONS 20000 OWN_MUTATION)
