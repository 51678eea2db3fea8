# Fuzz target of the job setup: the AutoSetting file and pages opened on arbitrary parameter
# blocks, over the shared replay driver with seeds and a mutation of its own
# (autosetting_seeds.cpp).
kq_add_fuzz_target(autosetting_fuzz
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/autosetting_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/autosetting_seeds.cpp
                   LIBS rastercore_internals ITERATIONS 3000 OWN_MUTATION)
