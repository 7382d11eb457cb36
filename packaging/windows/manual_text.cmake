# Renders the manual page INPUT as the ASCII text OUTPUT, with PREFACE (the Windows stand-ins
# and notes) before its SYNOPSIS. Any word from troff fails the run: a warning is a character
# or a line lost in the text.
#   cmake -DGROFF=groff -DINPUT=quillet.1 -DPREFACE=windows_preface.man -DOUTPUT=file -P manual_text.cmake
file(READ ${INPUT} page)
# A form feed reaches troff as input, not as an escape: it eats the text around it.
string(ASCII 12 form_feed)
string(FIND "${page}" "${form_feed}" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds a form-feed byte")
endif()
string(FIND "${page}" "\n.SH SYNOPSIS\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${INPUT} has no SYNOPSIS section")
endif()
math(EXPR at "${at} + 1")
string(SUBSTRING "${page}" 0 ${at} head)
string(SUBSTRING "${page}" ${at} -1 tail)
file(READ ${PREFACE} preface)
file(WRITE ${OUTPUT}.man "${head}${preface}${tail}")
# -ww: every warning; no -z, so the text is troff's own; no hyphenation, so that a search for
# a word finds it.
execute_process(COMMAND ${GROFF} -man -Tascii -ww -rHY=0 -P-c -P-b -P-o -P-u ${OUTPUT}.man
                OUTPUT_FILE ${OUTPUT} ERROR_VARIABLE warnings RESULT_VARIABLE failed)
file(REMOVE ${OUTPUT}.man)
if(failed OR NOT warnings STREQUAL "")
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "groff on ${INPUT} (status ${failed}):\n${warnings}")
endif()
