#pragma once
// <windows.h> for the machine's own files. Its macros rename CopyFile,
// DeleteFile, LoadLibrary and others after their ANSI forms, which would
// rename the machine's methods of the same names: they go, and the machine
// calls the wide ("W") functions by name.

#include <windows.h>

#undef CopyFile
#undef CreateDirectory
#undef DeleteFile
#undef GetFileAttributes
#undef LoadLibrary
#undef MoveFile
#undef RemoveDirectory
#undef SetCurrentDirectory
#undef SetFileAttributes
