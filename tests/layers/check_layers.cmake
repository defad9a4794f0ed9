# Checks the library's includes against its layers (README.md's layout):
#   - its code (include/, common/, algo/, model/, refine/) includes no
#     host-only header: of the platform it sees only the device's headers;
#   - no include points from a lower layer back up: common/ and include/
#     include nothing of the library, refine/simd/ only common/, model/ and
#     refine/ nothing of algo/, refine/ nothing of model/, and the fused
#     kernels (refine/fast/) and the pass-by-pass reference (refine/passes/)
#     nothing of each other.
# Run as cmake -DSOURCE_DIR=... -P check_layers.cmake.
cmake_minimum_required(VERSION 3.20)

# The platform's headers as the device has them.
set(platform_headers hilog/log.h securec.h syspara/parameter.h npu/ai_model_manager.h)

# Folders (from the project root) whose code may not include these prefixes.
set(forbidden_include "algo/;common/;include/;model/;refine/")
set(forbidden_common "algo/;include/;model/;refine/")
set(forbidden_refine/simd "algo/;include/;model/;refine/fast/;refine/passes/;refine/[^/]+$")
set(forbidden_refine/fast "algo/;model/;refine/passes/")
set(forbidden_refine/passes "algo/;model/;refine/fast/")
set(forbidden_refine "algo/;model/")
set(forbidden_model "algo/;refine/")
set(forbidden_algo "")

set(problems "")
foreach(folder include common algo model refine)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp
       ${SOURCE_DIR}/${folder}/*.c)
  foreach(source IN LISTS sources)
    # The layer of the file: its deepest folder with rules of its own.
    cmake_path(GET source PARENT_PATH layer)
    while(NOT DEFINED forbidden_${layer})
      cmake_path(GET layer PARENT_PATH layer)
    endwhile()
    file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
      if(included IN_LIST platform_headers)
        continue()
      endif()
      if(NOT included MATCHES "^(algo|common|include|model|refine)/" OR NOT EXISTS ${SOURCE_DIR}/${included})
        list(APPEND problems "${source} includes \"${included}\", which is neither the library's nor the device's")
        continue()
      endif()
      foreach(prefix IN LISTS forbidden_${layer})
        if(included MATCHES "^${prefix}")
          list(APPEND problems "${source} includes \"${included}\", which ${layer}/ may not include")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "the library's includes break its layers:\n  ${text}")
endif()
message(STATUS "the library's includes keep to its layers")
