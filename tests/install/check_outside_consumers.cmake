# Installs BUILD_DIR into SCRATCH/prefix and builds the outside program of
# CONSUMER_DIR against that prefix alone, twice: as a CMake project that finds
# the package, and with the compiler and pkg-config's flags. Each build runs
# one FOV frame pair with the installed host root and nothing else in its
# environment that names the build tree.
#   LIBDIR, DATADIR   the install's folders, relative to the prefix
#   C_COMPILER        the compiler of both outside builds
#   PKG_CONFIG        the pkg-config program
#   READELF           readelf, for the SONAME and run paths
#   SANITIZE          the sanitizers the library was built with, if any
include(${CMAKE_CURRENT_LIST_DIR}/install_into.cmake)
set(prefix "${SCRATCH}/prefix")
file(REMOVE_RECURSE "${SCRATCH}")
mv_install_into("${BUILD_DIR}" "${prefix}")

# Fails when TEXT names a path in the build tree outside the prefix.
function(mv_check_no_build_path what text)
  string(REPLACE "${prefix}" "<prefix>" outside_prefix "${text}")
  string(FIND "${outside_prefix}" "${BUILD_DIR}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${what} names the build tree: ${text}")
  endif()
endfunction()

function(mv_run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}")
  endif()
  message(STATUS "${what}:\n${output}")
endfunction()

# The installed text files and the libraries' run paths.
file(GLOB_RECURSE text_files "${prefix}/*.cmake" "${prefix}/*.pc" "${prefix}/*.om")
foreach(file IN LISTS text_files)
  file(READ "${file}" text)
  mv_check_no_build_path("${file}" "${text}")
endforeach()
# Sets <out>_SONAME and <out>_RUNPATH (RUNPATH or RPATH) of an ELF file.
function(mv_read_dynamic file out)
  execute_process(COMMAND "${READELF}" -d "${file}" RESULT_VARIABLE result OUTPUT_VARIABLE dynamic)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${READELF} -d ${file} failed")
  endif()
  set(soname "")
  set(runpath "")
  if(dynamic MATCHES "Library soname: \\[([^]]*)\\]")
    set(soname "${CMAKE_MATCH_1}")
  endif()
  if(dynamic MATCHES "Library (runpath|rpath): \\[([^]]*)\\]")
    set(runpath "${CMAKE_MATCH_2}")
  endif()
  set(${out}_SONAME "${soname}" PARENT_SCOPE)
  set(${out}_RUNPATH "${runpath}" PARENT_SCOPE)
endfunction()
mv_read_dynamic("${prefix}/${LIBDIR}/libmotionvector.so" library)
if(NOT library_SONAME STREQUAL "libmotionvector.so")
  message(FATAL_ERROR "the installed library's SONAME is '${library_SONAME}', not libmotionvector.so")
endif()
if(NOT library_RUNPATH STREQUAL "$ORIGIN")
  message(FATAL_ERROR "the installed library's run path is '${library_RUNPATH}', not $ORIGIN")
endif()

# The runtime stand-in's engine decides what the flow can be checked for.
set(host_root "${prefix}/${DATADIR}/motionvector/hostroot")
file(STRINGS "${host_root}/vendor/etc/camera/cnnmodel/motionvector/MotionVector_fov.om" engine REGEX "^engine ")
if(engine MATCHES "^engine dis ")
  set(mode shift)
else()
  set(mode finite)
endif()
message(STATUS "FOV model: ${engine}; checking the flow for: ${mode}")

# The environment of the outside builds and their runs.
foreach(variable LD_LIBRARY_PATH LIBRARY_PATH CPATH C_INCLUDE_PATH CMAKE_PREFIX_PATH PKG_CONFIG_LIBDIR)
  unset(ENV{${variable}})
endforeach()
set(ENV{PKG_CONFIG_PATH} "${prefix}/${LIBDIR}/pkgconfig")
set(ENV{NPU_HOST_ROOT} "${host_root}")
set(ENV{HILOG_HOST_LEVEL} "error")
set(sanitize_flags "")
if(SANITIZE)
  set(sanitize_flags "-fsanitize=${SANITIZE}")
endif()

# 1. A CMake project: find_package with the prefix as its only hint.
set(cmake_build "${SCRATCH}/cmake-build")
mv_run("configuring the CMake consumer" "${CMAKE_COMMAND}" -S "${CONSUMER_DIR}" -B "${cmake_build}"
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
  -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS=${sanitize_flags}")
file(STRINGS "${cmake_build}/CMakeCache.txt" package_dir REGEX "^motionvector_DIR:")
if(NOT package_dir STREQUAL "motionvector_DIR:PATH=${prefix}/${LIBDIR}/cmake/motionvector")
  message(FATAL_ERROR "the CMake consumer found the package elsewhere: ${package_dir}")
endif()
mv_run("building the CMake consumer" "${CMAKE_COMMAND}" --build "${cmake_build}")
mv_read_dynamic("${cmake_build}/outside_app" app)
mv_check_no_build_path("the CMake consumer's run path" "${app_RUNPATH}")
mv_run("running the CMake consumer" "${cmake_build}/outside_app" ${mode})

# 2. The compiler and pkg-config's flags.
mv_run("pkg-config" "${PKG_CONFIG}" --cflags --libs motionvector)
execute_process(COMMAND "${PKG_CONFIG}" --cflags --libs motionvector OUTPUT_VARIABLE pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND "${PKG_CONFIG}" --modversion motionvector OUTPUT_VARIABLE pc_version OUTPUT_STRIP_TRAILING_WHITESPACE)
mv_check_no_build_path("pkg-config's flags" "${pc_flags}")
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
set(pc_build "${SCRATCH}/pkg-config-build")
file(MAKE_DIRECTORY "${pc_build}")
mv_run("building the pkg-config consumer" "${C_COMPILER}" -std=c99 ${sanitize_flags}
  "-DMV_PACKAGE_VERSION=\"${pc_version}\"" "${CONSUMER_DIR}/outside_app.c" ${pc_flags} -lm -o "${pc_build}/outside_app")
mv_run("running the pkg-config consumer" "${pc_build}/outside_app" ${mode})

file(REMOVE_RECURSE "${SCRATCH}")
