# Runs the batch report (or SUBCOMMAND) over files and compares its standard output with a
# checked-in report byte for byte. The Linux build and the Windows build (under Wine) run the
# same check against the same file, so the two programs give the same report.
#   cmake [-DEMULATOR=wine] -DPROGRAM=quillet [-DSUBCOMMAND=report] -DDIRECTORY=dir
#         -DFILES="glob,..." [-DOPTIONS=--include-empty,...] -DEXPECTED=file -DSTATUS=0
#         [-DERRORS=regex] -P report_matches.cmake
# ERRORS, when given, must match the standard error output.
string(REPLACE "," ";" globs "${FILES}")
list(TRANSFORM globs PREPEND ${DIRECTORY}/)
file(GLOB files RELATIVE ${DIRECTORY} LIST_DIRECTORIES false ${globs})
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "no files match ${FILES}")
endif()
get_filename_component(name ${EXPECTED} NAME)
set(got ${CMAKE_CURRENT_BINARY_DIR}/${name}.got)
if(NOT SUBCOMMAND)
  set(SUBCOMMAND report)
endif()
string(REPLACE "," ";" options "${OPTIONS}")
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${SUBCOMMAND} ${options} -- ${files}
                WORKING_DIRECTORY ${DIRECTORY}
                OUTPUT_FILE ${got} ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status STREQUAL "${STATUS}")
  message(FATAL_ERROR "exit status ${status}, not ${STATUS}: ${errors}")
endif()
if(DEFINED ERRORS AND NOT errors MATCHES "${ERRORS}")
  message(FATAL_ERROR "standard error \"${errors}\" does not match \"${ERRORS}\"")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${got} ${EXPECTED} RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "${got} differs from ${EXPECTED}")
endif()
file(REMOVE ${got})
