# `cmake --install` of a build tree that lacks some of the package's files
# must fail before it copies anything: configures a fresh build tree of
# SOURCE_DIR in SCRATCH and installs it with nothing built, then with one of
# the installed libraries built, each time expecting a failure that names a
# missing file and a prefix that was never created.
#   GENERATOR, C_COMPILER, CXX_COMPILER   those of the build under test
set(build "${SCRATCH}/build")
set(prefix "${SCRATCH}/prefix")
file(REMOVE_RECURSE "${SCRATCH}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build}" -G "${GENERATOR}"
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DMV_ENABLE_TESTS=OFF -DMV_ENABLE_TOOLS=OFF -DMV_ENABLE_BENCH=OFF
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring ${build} failed (${result}):\n${output}")
endif()

function(mv_expect_refused what expected_missing built)
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${build}" --prefix "${prefix}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result EQUAL 0)
    message(FATAL_ERROR "${what}: cmake --install succeeded:\n${output}")
  endif()
  # CMake wraps the message's lines.
  string(REGEX REPLACE "[ \t\r\n]+" " " output "${output}")
  if(NOT output MATCHES "is not fully built; nothing was installed")
    message(FATAL_ERROR "${what}: cmake --install failed for another reason:\n${output}")
  endif()
  if(NOT output MATCHES "${expected_missing}")
    message(FATAL_ERROR "${what}: the failure does not name ${expected_missing}:\n${output}")
  endif()
  if(built AND output MATCHES "${built}")
    message(FATAL_ERROR "${what}: the failure names ${built}, which was built:\n${output}")
  endif()
  if(EXISTS "${prefix}")
    file(GLOB_RECURSE copied "${prefix}/*")
    message(FATAL_ERROR "${what}: the refused install created the prefix: ${copied}")
  endif()
  message(STATUS "${what}: refused as expected")
endfunction()

mv_expect_refused("nothing built" "libmotionvector\\.so" "")
# The logger stand-in alone: the install must still refuse, naming the rest.
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" --target hilog_host
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "building hilog_host failed (${result}):\n${output}")
endif()
mv_expect_refused("only the logger built" "libnpu\\.so" "libhilog\\.so")
file(REMOVE_RECURSE "${SCRATCH}")
