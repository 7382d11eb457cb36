# Writes the Windows notes (NOTES, Markdown, which reads as plain text) to OUTPUT as a Windows
# text file: CR LF line ends. The notes are kept in ASCII (plain hyphens, straight quotes), so
# that Notepad and `type` show them as they are in any code page.
file(READ ${NOTES} text)
string(REGEX MATCH "[^\t\r\n -~]" other "${text}")
if(other)
  message(FATAL_ERROR "${NOTES} holds a character that is not ASCII: keep the notes in ASCII")
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
