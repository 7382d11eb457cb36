// The file services: text files read line by line, and the file system.
#pragma once

#include "platform/file_system.h"
#include "platform/text_file.h"
