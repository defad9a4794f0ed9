# Installs BUILD_DIR into SCRATCH/installed, moves the prefix to
# SCRATCH/prefix and builds the outside program of CONSUMER_DIR against that
# prefix alone, twice: as a CMake project that finds the package, and with the
# compiler and pkg-config's flags. Each build runs one FOV frame pair with
# nothing in its environment that names the build tree or the host root: the
# installed runtime stand-in finds the prefix's host root itself. Then the
# stand-ins' failures in a prefix: no host root, no dis plugin, and what
# HILOG_HOST_LEVEL lets through.
#   LIBDIR, DATADIR   the install's folders, relative to the prefix
#   C_COMPILER        the compiler of both outside builds
#   PKG_CONFIG        the pkg-config program
#   READELF           readelf, for the SONAME and run paths
#   SANITIZE          the sanitizers the library was built with, if any
#   HAS_DIS_PLUGIN    1 when the build has the dis engine's plugin
include(${CMAKE_CURRENT_LIST_DIR}/install_into.cmake)
set(installed "${SCRATCH}/installed")
set(prefix "${SCRATCH}/prefix")
file(REMOVE_RECURSE "${SCRATCH}")
mv_install_into("${BUILD_DIR}" "${installed}")
file(RENAME "${installed}" "${prefix}")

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
if(NOT library_RUNPATH STREQUAL "$ORIGIN/motionvector")
  message(FATAL_ERROR "the installed library's run path is '${library_RUNPATH}', not $ORIGIN/motionvector")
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
foreach(variable LD_LIBRARY_PATH LIBRARY_PATH CPATH C_INCLUDE_PATH CMAKE_PREFIX_PATH PKG_CONFIG_LIBDIR
                 NPU_HOST_ROOT HILOG_HOST_LEVEL)
  unset(ENV{${variable}})
endforeach()
set(ENV{PKG_CONFIG_PATH} "${prefix}/${LIBDIR}/pkgconfig")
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

# The program loads no OpenCV: only the dis engine's plugin links it, and the
# runtime opens that only for a model that names the engine.
execute_process(COMMAND ldd "${cmake_build}/outside_app" RESULT_VARIABLE result OUTPUT_VARIABLE libraries)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ldd ${cmake_build}/outside_app failed")
endif()
string(TOLOWER "${libraries}" lower_libraries)
if(lower_libraries MATCHES "opencv")
  message(FATAL_ERROR "the outside program links OpenCV:\n${libraries}")
endif()
if(NOT libraries MATCHES "${prefix}/${LIBDIR}/motionvector/libnpu\\.so")
  message(FATAL_ERROR "the outside program does not load the prefix's libnpu.so:\n${libraries}")
endif()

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

# 3. The stand-ins' failures and their lines on standard error, with the
# CMake consumer. Runs the program, which must fail, in the environment
# VARIABLE=VALUE...; sets OUTPUT.
function(mv_run_failing what output)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${ARGN} "${cmake_build}/outside_app" ${mode}
    RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE text)
  if(result EQUAL 0)
    message(FATAL_ERROR "${what}: the outside program succeeded:\n${text}")
  endif()
  message(STATUS "${what}:\n${text}")
  set(${output} "${text}" PARENT_SCOPE)
endfunction()
function(mv_expect what text pattern)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${what}: no line matches '${pattern}':\n${text}")
  endif()
endfunction()

file(RENAME "${host_root}" "${host_root}.away")
mv_run_failing("without a host root" output)
mv_expect("without a host root" "${output}"
  "npu_host: cannot load model 'MvModel': [^\n]*MotionVector_fov\\.om: cannot be read \\(no host root: NPU_HOST_ROOT is not set, and there is no ${host_root}\\)")
mv_expect("without a host root" "${output}" "E D002BA1/MotionVecotr: failed to init MotionVector")
mv_run_failing("without a host root, HILOG_HOST_LEVEL=none" output HILOG_HOST_LEVEL=none)
if(output MATCHES "npu_host:|MotionVecotr")
  message(FATAL_ERROR "HILOG_HOST_LEVEL=none let a line through:\n${output}")
endif()
file(RENAME "${host_root}.away" "${host_root}")

execute_process(COMMAND "${CMAKE_COMMAND}" -E env HILOG_HOST_LEVEL=bogus "${cmake_build}/outside_app" ${mode}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "HILOG_HOST_LEVEL=bogus: the outside program failed:\n${output}")
endif()
string(REGEX MATCHALL "HILOG_HOST_LEVEL 'bogus'" reports "${output}")
list(LENGTH reports report_count)
if(NOT report_count EQUAL 1 OR NOT output MATCHES "I D002BA1/MotionVecotr: " OR
   NOT output MATCHES "hilog: HILOG_HOST_LEVEL 'bogus' is none of debug, info, warn, error, fatal, none. using info")
  message(FATAL_ERROR "HILOG_HOST_LEVEL=bogus: expected one report and info lines:\n${output}")
endif()

if(HAS_DIS_PLUGIN)
  set(plugin "${prefix}/${LIBDIR}/motionvector/libnpu_dis.so")
  file(RENAME "${plugin}" "${plugin}.away")
  mv_run_failing("without the dis plugin" output)
  mv_expect("without the dis plugin" "${output}"
    "npu_host: cannot load model 'MvModel': [^\n]*MotionVector_fov\\.om: the dis engine is not available: cannot open its plugin: [^\n]*libnpu_dis\\.so")
  file(RENAME "${plugin}.away" "${plugin}")
endif()

file(REMOVE_RECURSE "${SCRATCH}")
