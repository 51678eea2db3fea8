# Fuzz target of the colour and ink stages' table readers (calibration, gamma, improve, chroma,
# colour LUT, white tables), over the shared replay driver with the generated tables as seeds
# and a mutation of its own (colour_seeds.cpp).
kq_add_fuzz_target(colour_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/colour_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/colour_seeds.cpp
                   LIBS rastercore_internals ITERATIONS 2000 OWN_MUTATION)
