# The resource build step: kq_add_resources(<target> <source.rc>) compiles a module's resource
# source (string tables, custom binary resources, version information) with kqrc and links the
# result into the target, where the platform's loader finds it (FindResourceExW, LoadStringW,
# GetFileVersionInfoW). Call it on the module that owns the resources (the shared module or the
# program), not on a static library, whose unreferenced objects the linker would drop.
function(kq_add_resources target source)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY")
    message(FATAL_ERROR "kq_add_resources(${target}): resources belong to the module (shared library or program), not to a ${type}")
  endif()
  get_filename_component(src ${source} ABSOLUTE)
  # One generated file per script, so that a module may carry several.
  get_filename_component(stem ${source} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}.${stem}.kqrc.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND kqrc ${src} ${out} ${out}.d
    DEPENDS kqrc ${src}
    DEPFILE ${out}.d
    COMMENT "Compiling the resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
