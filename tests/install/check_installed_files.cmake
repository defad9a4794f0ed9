# Installs BUILD_DIR into PREFIX and checks that the prefix holds exactly the
# files of EXPECTED (paths relative to the prefix), no more and no fewer, and
# that they are the files the build's install list names (INSTALL_LIST), the
# list `cmake --install` checks before it copies anything.
include(${CMAKE_CURRENT_LIST_DIR}/install_into.cmake)
mv_install_into("${BUILD_DIR}" "${PREFIX}")
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" LIST_DIRECTORIES false "${PREFIX}/*")
list(SORT installed)

# Fails when the lists EXPECTED_LIST and ACTUAL_LIST hold other files.
function(mv_compare_files what expected_list actual_list)
  set(missing ${expected_list})
  if(actual_list)
    list(REMOVE_ITEM missing ${actual_list})
  endif()
  set(extra ${actual_list})
  if(expected_list)
    list(REMOVE_ITEM extra ${expected_list})
  endif()
  if(missing OR extra)
    message(FATAL_ERROR "${what}:\n  missing: ${missing}\n  not expected: ${extra}")
  endif()
endfunction()

mv_compare_files("installed files differ from the package's" "${EXPECTED}" "${installed}")
include("${INSTALL_LIST}")
mv_compare_files("installed files differ from the install list" "${MV_INSTALL_DESTINATIONS}" "${installed}")
list(LENGTH MV_INSTALL_DESTINATIONS destinations)
list(LENGTH MV_INSTALL_SOURCES sources)
if(NOT destinations EQUAL sources)
  message(FATAL_ERROR "the install list has ${sources} sources for ${destinations} destinations")
endif()
message(STATUS "installed: ${installed}")
file(REMOVE_RECURSE "${PREFIX}")
