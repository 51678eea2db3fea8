# Fuzz target of the error-diffusion parameter file reader (.qdbh), over the shared replay driver
# with the generator's files and a few edge cases as seeds and a mutation over the format's
# tokens (qdbh_seeds.cpp).
kq_add_fuzz_target(qdbh_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/qdbh_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/qdbh_seeds.cpp
                   LIBS rastercore_internals ITERATIONS 1000 OWN_MUTATION)
