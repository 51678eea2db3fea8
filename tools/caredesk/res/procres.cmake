# The generated resources of the procedure pages: procres writes, at build time, the 17
# check-pattern print jobs (pages of halftoned rows of the image-processing library) and the
# pages' pictures (bitmaps 182-212) with the resource script that embeds them, into the build
# folder.
file(GLOB KQ_PROCRES_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../patterns/*.cpp)
add_executable(procres ${KQ_PROCRES_SOURCES})
target_link_libraries(procres PRIVATE rastercore_core)
set_target_properties(procres PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(KQ_PROCRES_DIR ${CMAKE_CURRENT_BINARY_DIR}/procres)
set(KQ_PROCRES_FILES ${KQ_PROCRES_DIR}/procres.rc)
foreach(id 167 168 169 170 171 172 175 176 179 180 181 515 516 520 521 522 523)
  list(APPEND KQ_PROCRES_FILES ${KQ_PROCRES_DIR}/${id}.qdp)
endforeach()
foreach(id 182 183 184 185 186 187 188 189 190 191 192 194 195 196 197 198 199 200 201 202 203 205 206 207 208 209 210 211 212)
  list(APPEND KQ_PROCRES_FILES ${KQ_PROCRES_DIR}/${id}.bmp)
endforeach()
add_custom_command(OUTPUT ${KQ_PROCRES_FILES}
  COMMAND procres ${KQ_PROCRES_DIR}
  DEPENDS procres
  COMMENT "Writing the check-pattern jobs and pictures of the procedure pages"
  VERBATIM)
add_custom_target(caredesk_procres DEPENDS ${KQ_PROCRES_FILES})

# The generated script into a module that carries caredesk's resources.
function(caredesk_generated_resources target)
  add_dependencies(${target} caredesk_procres)
  kq_add_resources(${target} ${KQ_PROCRES_DIR}/procres.rc)
endfunction()
