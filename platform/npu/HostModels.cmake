# npu_host_write_model(<file>
#                      [INPUTS "N C H W" ...]
#                      [OUTPUTS "N C H W" ...]
#                      ENGINE "<engine and its arguments>"
#                      [COMMENT "<text>"])
#
# Writes a host model file (the format is in README.md beside this file).
# The file is rewritten only when its text changes, so configuring again does
# not make dependants rebuild.
function(npu_host_write_model file)
  cmake_parse_arguments(PARSE_ARGV 1 MODEL "" "ENGINE;COMMENT" "INPUTS;OUTPUTS")
  if(MODEL_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "npu_host_write_model: unexpected arguments ${MODEL_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT MODEL_ENGINE)
    message(FATAL_ERROR "npu_host_write_model(${file}): ENGINE is required")
  endif()
  set(text "# Host model file, written by npu_host_write_model.\n")
  if(MODEL_COMMENT)
    string(APPEND text "# ${MODEL_COMMENT}\n")
  endif()
  foreach(kind IN ITEMS INPUTS OUTPUTS)
    string(TOLOWER "${kind}" keyword)
    string(REGEX REPLACE "s$" "" keyword "${keyword}")
    foreach(shape IN LISTS MODEL_${kind})
      if(NOT shape MATCHES "^[0-9]+ [0-9]+ [0-9]+ [0-9]+$")
        message(FATAL_ERROR "npu_host_write_model(${file}): '${shape}' is not \"N C H W\"")
      endif()
      string(APPEND text "${keyword} ${shape}\n")
    endforeach()
  endforeach()
  string(APPEND text "engine ${MODEL_ENGINE}\n")
  file(CONFIGURE OUTPUT "${file}" CONTENT "${text}" @ONLY)
endfunction()
