# The batch report's checks that the Linux and the Windows build share: the examples and the
# fuzz corpus give the checked-in reports byte for byte, and the search of the corpus its
# checked-in hits. `emulator` runs the program (Wine for quillet.exe), or is empty. Options
# are separated by commas; a sixth field names a command other than report.
function(quillet_add_report_checks prefix emulator)
  set(top ${PROJECT_SOURCE_DIR})
  foreach(check
      "Examples|${top}|examples/*.CLA||examples/expected/report.txt"
      "ExamplesIncludeEmpty|${top}|examples/*.CLA|--include-empty|examples/expected/report-include-empty.txt"
      "FuzzCorpus|${top}/fuzz|corpus/embed_report/*,corpus/text_file/*||tests/windows/expected/corpus-report.txt"
      "GrepFuzzCorpus|${top}/fuzz|corpus/embed_report/*,corpus/text_file/*|-C,1,-e,[0-9][a-z],-e,\\bend|tests/windows/expected/corpus-grep.txt|grep")
    string(REPLACE "|" ";" fields "${check}")
    list(GET fields 0 name)
    list(GET fields 1 directory)
    list(GET fields 2 globs)
    list(GET fields 3 options)
    list(GET fields 4 expected)
    set(command report)
    list(LENGTH fields count)
    if(count GREATER 5)
      list(GET fields 5 command)
    endif()
    add_test(NAME ${prefix}.${name}
             COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${emulator}" "-DPROGRAM=$<TARGET_FILE:quillet>"
                     -DDIRECTORY=${directory} "-DFILES=${globs}" "-DOPTIONS=${options}"
                     -DSUBCOMMAND=${command}
                     -DEXPECTED=${top}/${expected} -DSTATUS=0
                     -P ${top}/tests/report_matches.cmake)
  endforeach()
endfunction()
