# Runs the golden writer (through the emulator in a cross build) into OUT and
# fails unless its digests equal the pinned ones.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
# EMULATOR is the cross build's emulator command as a list, empty natively.
execute_process(COMMAND ${EMULATOR} ${WRITER} ${OUT} RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the golden writer failed: ${result}")
endif()
file(READ ${OUT}/digests.txt written)
file(READ ${PINNED} pinned)
if(NOT written STREQUAL pinned)
  message(FATAL_ERROR "refinement outputs differ from the pinned digests:\n--- pinned\n${pinned}--- written\n${written}")
endif()
message(STATUS "every refinement case matches its pinned digest")
