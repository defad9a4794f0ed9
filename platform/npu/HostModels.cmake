# npu_host_write_model(<file>
#                      [INPUTS "N C H W" | "float N C H W" | "image N C H W FORMAT" ...]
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
  foreach(part IN ITEMS INPUTS OUTPUTS)
    string(TOLOWER "${part}" keyword)
    string(REGEX REPLACE "s$" "" keyword "${keyword}")
    # Inputs may name the kind of tensor they take.
    if(part STREQUAL "INPUTS")
      set(pattern "^((float )?[0-9]+ [0-9]+ [0-9]+ [0-9]+|image [0-9]+ [0-9]+ [0-9]+ [0-9]+ [0-9]+)$")
      set(form "\"N C H W\", \"float N C H W\" or \"image N C H W FORMAT\"")
    else()
      set(pattern "^[0-9]+ [0-9]+ [0-9]+ [0-9]+$")
      set(form "\"N C H W\"")
    endif()
    foreach(shape IN LISTS MODEL_${part})
      if(NOT shape MATCHES "${pattern}")
        message(FATAL_ERROR "npu_host_write_model(${file}): '${shape}' is not ${form}")
      endif()
      string(APPEND text "${keyword} ${shape}\n")
    endforeach()
  endforeach()
  string(APPEND text "engine ${MODEL_ENGINE}\n")
  file(CONFIGURE OUTPUT "${file}" CONTENT "${text}" @ONLY)
endfunction()
