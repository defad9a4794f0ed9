# The installed tool from a prefix alone: installs BUILD_DIR into
# SCRATCH/installed, moves the prefix to SCRATCH/prefix, and runs
# PREFIX/bin/motionvector_cli with nothing in its environment that names the
# build tree or a host root: the bundled pair, then a pair with an initial
# flow, each giving the .flo the build tree's tool (BUILD_TOOL) gives. Then
# the host root it finds or is given: moved away, or NPU_HOST_ROOT elsewhere.
#   BINDIR, DATADIR   the install's folders, relative to the prefix
#   READELF           readelf, for the tool's run path
include(${CMAKE_CURRENT_LIST_DIR}/install_into.cmake)
set(installed "${SCRATCH}/installed")
set(prefix "${SCRATCH}/prefix")
file(REMOVE_RECURSE "${SCRATCH}")
mv_install_into("${BUILD_DIR}" "${installed}")
file(RENAME "${installed}" "${prefix}")
set(tool "${prefix}/${BINDIR}/motionvector_cli")
set(frames "${prefix}/${DATADIR}/motionvector/vtest")
set(host_root "${prefix}/${DATADIR}/motionvector/hostroot")
set(out "${SCRATCH}/out")
foreach(variable LD_LIBRARY_PATH NPU_HOST_ROOT HILOG_HOST_LEVEL TMPDIR)
  unset(ENV{${variable}})
endforeach()
set(ENV{TMPDIR} "${SCRATCH}")

execute_process(COMMAND "${READELF}" -d "${tool}" OUTPUT_VARIABLE dynamic)
if(NOT dynamic MATCHES "Library runpath: \\[\\$ORIGIN/[^]]*\\]" OR dynamic MATCHES "${BUILD_DIR}")
  message(FATAL_ERROR "the installed tool's run path is not relative to it:\n${dynamic}")
endif()

# Runs the tool, which must end with EXPECTED_RESULT; sets OUTPUT.
function(mv_run_tool what expected_result output)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${SCRATCH}"
    RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE text)
  if(NOT result STREQUAL "${expected_result}")
    message(FATAL_ERROR "${what}: exit ${result}, expected ${expected_result}:\n${text}")
  endif()
  message(STATUS "${what}:\n${text}")
  set(${output} "${text}" PARENT_SCOPE)
endfunction()
function(mv_expect_same_file what first second)
  file(SHA256 "${first}" first_hash)
  file(SHA256 "${second}" second_hash)
  if(NOT first_hash STREQUAL second_hash)
    message(FATAL_ERROR "${what}: ${first} and ${second} differ")
  endif()
endfunction()

mv_run_tool("the bundled pair" 0 output "${tool}" -o "${out}/bundled")
file(SIZE "${out}/bundled.flo" size)
if(NOT size EQUAL 3538956 OR NOT EXISTS "${out}/bundled.png")
  message(FATAL_ERROR "the bundled pair wrote a .flo of ${size} bytes, or no picture")
endif()
mv_run_tool("the build tree's tool" 0 output
  "${BUILD_TOOL}" "${frames}/frame_0100.png" "${frames}/frame_0101.png" -o "${out}/build")
mv_expect_same_file("the bundled pair" "${out}/bundled.flo" "${out}/build.flo")

mv_run_tool("an initial flow" 0 output
  "${tool}" --init-flow "${out}/bundled.flo" "${frames}/frame_0101.png" "${frames}/frame_0100.png" -o "${out}/refined")
mv_run_tool("an initial flow, the build tree's tool" 0 output
  "${BUILD_TOOL}" --init-flow "${out}/bundled.flo" "${frames}/frame_0101.png" "${frames}/frame_0100.png"
  -o "${out}/build_refined")
mv_expect_same_file("an initial flow" "${out}/refined.flo" "${out}/build_refined.flo")

file(RENAME "${host_root}" "${host_root}.away")
mv_run_tool("without the prefix's host root" 1 output "${tool}" -o "${out}/none")
if(NOT output MATCHES "${host_root}/vendor/etc/camera/cnnmodel/motionvector/MotionVector_fov\\.om: cannot be read")
  message(FATAL_ERROR "the failure does not name the prefix's model file:\n${output}")
endif()
file(RENAME "${host_root}.away" "${host_root}")

file(MAKE_DIRECTORY "${SCRATCH}/empty-root")
mv_run_tool("NPU_HOST_ROOT elsewhere" 1 output
  "${CMAKE_COMMAND}" -E env "NPU_HOST_ROOT=${SCRATCH}/empty-root" "${tool}" -o "${out}/elsewhere")
if(NOT output MATCHES "${SCRATCH}/empty-root/vendor/etc/camera/cnnmodel/motionvector/MotionVector_fov\\.om: cannot be read")
  message(FATAL_ERROR "the tool did not take NPU_HOST_ROOT:\n${output}")
endif()
mv_run_tool("--host-root over NPU_HOST_ROOT" 0 output
  "${CMAKE_COMMAND}" -E env "NPU_HOST_ROOT=${SCRATCH}/empty-root" "${tool}" --host-root "${host_root}"
  -o "${out}/given")
mv_expect_same_file("--host-root" "${out}/given.flo" "${out}/bundled.flo")

file(GLOB left "${SCRATCH}/motionvector_cli.*")
if(left)
  message(FATAL_ERROR "the tool left its initial flow's host root: ${left}")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
