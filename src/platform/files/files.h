// platform/files/ owns the file system, text files and the fast source-line reader. It uses
// platform/os and base, never output, a display or a window.
//
// The file services: text files read line by line, and the file system.
#pragma once

#include "platform/files/file_system.h"
#include "platform/files/text_file.h"
