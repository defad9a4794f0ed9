# Runs the golden writer (through the emulator in a cross build) into OUT and
# fails unless its digests equal the pinned ones.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
# EMULATOR is the cross build's emulator command as a list, empty natively.
execute_process(COMMAND ${EMULATOR} ${WRITER} ${OUT} RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the golden writer failed: ${result}")
endif()
# Each digest file the writer makes against its pinned twin (PINNED is the
# folder that holds them).
foreach(name digests.txt post_process_digests.txt)
  file(READ ${OUT}/${name} written)
  file(READ ${PINNED}/${name} pinned)
  if(NOT written STREQUAL pinned)
    message(FATAL_ERROR "outputs differ from the pinned ${name}:\n--- pinned\n${pinned}--- written\n${written}")
  endif()
endforeach()
message(STATUS "every refinement case and refined frame matches its pinned digest")
