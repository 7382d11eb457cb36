// Windows only: the system's headers, windows.h before the others that need its types, and
// without the macros that would rename this program's own functions (DeleteFile would become
// DeleteFileW).
#pragma once

// clang-format off
#include <windows.h>
#include <shellapi.h>
#include <winspool.h>
// clang-format on

#undef DeleteFile
#undef RemoveDirectory
