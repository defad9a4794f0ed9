# Install rules of the whole project go through mv_install_targets and
# mv_install_files, which also note every file an install copies. The first
# install rule of the project (below) checks that all of them exist, so that
# `cmake --install` of a build tree that lacks one fails before it copies
# anything, instead of leaving a prefix with part of the package.
include(GNUInstallDirs)

# The private folder of an installed prefix: the host stand-ins of the
# platform, which keep their device names (libnpu.so, libhilog.so, ...) and
# would clash with other software in PREFIX/lib. The library reaches them
# through its RUNPATH.
set(MV_INSTALL_PRIVATE_LIBDIR "${CMAKE_INSTALL_LIBDIR}/motionvector")

set(MV_INSTALL_LIST "${PROJECT_BINARY_DIR}/install/installed_files.cmake")
install(CODE "include(\"${PROJECT_BINARY_DIR}/install/check_complete.cmake\")")
file(WRITE "${PROJECT_BINARY_DIR}/install/check_complete.cmake" "\
# Written by cmake/install_rules.cmake: refuses an install of a build tree
# that has not built every file of the package.
include(\"${MV_INSTALL_LIST}\")
set(missing \"\")
foreach(file IN LISTS MV_INSTALL_SOURCES)
  if(NOT EXISTS \"\${file}\")
    string(APPEND missing \"\\n  \${file}\")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR \"${PROJECT_BINARY_DIR} is not fully built; nothing was installed. \"
    \"Build it first (cmake --build ${PROJECT_BINARY_DIR}); missing:\${missing}\")
endif()
")

function(mv_note_installed source destination)
  set_property(GLOBAL APPEND PROPERTY MV_INSTALL_SOURCES "${source}")
  set_property(GLOBAL APPEND PROPERTY MV_INSTALL_DESTINATIONS "${destination}")
endfunction()

# mv_install_targets(DESTINATION <folder> TARGETS <target>...)
function(mv_install_targets)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "DESTINATION" "TARGETS")
  install(TARGETS ${ARG_TARGETS}
    LIBRARY DESTINATION "${ARG_DESTINATION}"
    RUNTIME DESTINATION "${ARG_DESTINATION}")
  foreach(target IN LISTS ARG_TARGETS)
    mv_note_installed("$<TARGET_FILE:${target}>" "${ARG_DESTINATION}/$<TARGET_FILE_NAME:${target}>")
  endforeach()
endfunction()

# mv_install_files(DESTINATION <folder> FILES <file>...)
function(mv_install_files)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "DESTINATION" "FILES")
  install(FILES ${ARG_FILES} DESTINATION "${ARG_DESTINATION}")
  foreach(file IN LISTS ARG_FILES)
    get_filename_component(name "${file}" NAME)
    get_filename_component(absolute "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    mv_note_installed("${absolute}" "${ARG_DESTINATION}/${name}")
  endforeach()
endfunction()

# Called once at the end of the top-level CMakeLists.txt: writes the list the
# check reads (and the install tests compare with the prefix).
function(mv_write_install_list)
  get_property(sources GLOBAL PROPERTY MV_INSTALL_SOURCES)
  get_property(destinations GLOBAL PROPERTY MV_INSTALL_DESTINATIONS)
  file(GENERATE OUTPUT "${MV_INSTALL_LIST}" CONTENT
    "set(MV_INSTALL_SOURCES \"${sources}\")\nset(MV_INSTALL_DESTINATIONS \"${destinations}\")\n")
endfunction()
