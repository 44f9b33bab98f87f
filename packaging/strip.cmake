# Run by CPack on the staged package before it is built: the programs lose
# their symbols and the sections that only name the compiler (.comment,
# .note), as Debian's own packages are stripped.  CPACK_STRIP_FILES would
# keep those sections.
file(GLOB programs "${CPACK_TEMPORARY_DIRECTORY}/usr/bin/*")
if(NOT programs)
  message(FATAL_ERROR "strip.cmake: no programs in ${CPACK_TEMPORARY_DIRECTORY}/usr/bin")
endif()
foreach(program IN LISTS programs)
  execute_process(
    COMMAND strip --remove-section=.comment --remove-section=.note --strip-unneeded "${program}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "strip.cmake: strip failed on ${program} (status ${status})")
  endif()
endforeach()
