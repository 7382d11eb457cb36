// Windows only: the system's headers without the macros that would rename this program's own
// functions (windows.h makes DeleteFile DeleteFileW).
#pragma once

#include <windows.h>

#undef DeleteFile
