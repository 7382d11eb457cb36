// The file services: text files read line by line, and the file system.
#pragma once

#include "platform/files/file_system.h"
#include "platform/files/text_file.h"
