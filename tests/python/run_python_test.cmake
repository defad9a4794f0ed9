# Runs one test module of the Python package against an installed prefix
# alone: installs BUILD_DIR into SCRATCH/installed, moves the prefix to
# SCRATCH/prefix, and runs PYTHON -m unittest MODULE with the prefix's Python
# folder on PYTHONPATH and nothing in the environment that names the build
# tree's libraries or a host root. A passing run removes SCRATCH.
#   PYTHONDIR            the package's folder in the prefix
#   TEST_DIR             this folder (the modules and their support)
#   DATA_DIR, C_FLOW, BUILD_HOST_ROOT   handed to the tests (support.py)
include(${CMAKE_CURRENT_LIST_DIR}/../install/install_into.cmake)
set(installed "${SCRATCH}/installed")
set(prefix "${SCRATCH}/prefix")
file(REMOVE_RECURSE "${SCRATCH}")
mv_install_into("${BUILD_DIR}" "${installed}")
file(RENAME "${installed}" "${prefix}")

foreach(variable LD_LIBRARY_PATH LD_PRELOAD NPU_HOST_ROOT PYTHONHOME)
  unset(ENV{${variable}})
endforeach()
set(ENV{PYTHONPATH} "${prefix}/${PYTHONDIR}:${TEST_DIR}")
# No byte code beside the sources or in the prefix.
set(ENV{PYTHONDONTWRITEBYTECODE} 1)
set(ENV{HILOG_HOST_LEVEL} error)
set(ENV{TMPDIR} "${SCRATCH}/tmp")
file(MAKE_DIRECTORY "${SCRATCH}/tmp")
set(ENV{MV_TEST_SCRATCH} "${SCRATCH}/work")
set(ENV{MV_TEST_PREFIX} "${prefix}")
set(ENV{MV_TEST_DATA} "${DATA_DIR}")
set(ENV{MV_TEST_C_FLOW} "${C_FLOW}")
set(ENV{MV_TEST_BUILD_HOST_ROOT} "${BUILD_HOST_ROOT}")
execute_process(COMMAND "${PYTHON}" -m unittest -v ${MODULE}
  WORKING_DIRECTORY "${SCRATCH}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${MODULE} failed (${result}); its files are kept in ${SCRATCH}")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
