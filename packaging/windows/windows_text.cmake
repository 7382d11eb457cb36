# Writes the text file INPUT to OUTPUT as Windows text: CR LF line ends, ASCII only (plain
# hyphens, straight quotes), so that Notepad and `type` show it as it is in any code page.
#   cmake -DINPUT=file -DOUTPUT=file -P windows_text.cmake
file(READ ${INPUT} text)
string(REGEX MATCH "[^\t\r\n -~]" other "${text}")
if(other)
  message(FATAL_ERROR "${INPUT} holds a character that is not ASCII: keep it in ASCII")
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
