# The flags of every target this project compiles, on one INTERFACE target
# that each product, stand-in, test, tool and benchmark target links
# PRIVATE, so that nothing passes them on. Code of others built here
# (googletest's sources in the cross build) links nothing of ours and keeps
# its own flags: -Werror does not reach it.
add_library(mv_build_flags INTERFACE)
# Products are rounded before they are added everywhere: no contraction into
# fused multiply-add, never fast-math. GCC contracts by default on AArch64.
target_compile_options(mv_build_flags INTERFACE -ffp-contract=off -fno-fast-math -Wall -Wextra)
if(MV_WARNINGS_ARE_ERRORS)
  target_compile_options(mv_build_flags INTERFACE -Werror)
endif()
if(MV_SANITIZE)
  target_compile_options(mv_build_flags INTERFACE
    -fsanitize=${MV_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(mv_build_flags INTERFACE -fsanitize=${MV_SANITIZE})
endif()

# Stops the configuration when a target compiled in `directory` or below
# (inside the project's sources) does not link mv_build_flags: a file built
# without -ffp-contract=off may contract on AArch64 and change the
# refinement's bits.
function(mv_require_build_flags directory)
  set(missing "")
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      get_target_property(libraries ${target} LINK_LIBRARIES)
      if(NOT "mv_build_flags" IN_LIST libraries)
        list(APPEND missing ${target})
      endif()
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${subdirectory}" NORMALIZE ours)
    if(ours)
      mv_require_build_flags(${subdirectory})
      list(APPEND missing ${MV_TARGETS_WITHOUT_BUILD_FLAGS})
    endif()
  endforeach()
  set(MV_TARGETS_WITHOUT_BUILD_FLAGS "${missing}" PARENT_SCOPE)
endfunction()
