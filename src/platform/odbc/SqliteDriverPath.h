#pragma once
// How the SQLite ODBC driver is told which file to open. The Linux driver
// manager hands a wide connection string to the ANSI SQLite driver by
// dropping the high byte of every character, which would turn a Chinese
// folder name into another one; a URI says the same path in ASCII.

#include <string>

#include "platform/SqlDatabase.h"

namespace xxj {

class Machine;

// The value of "Database=" for the legacy database at windowsPath.
std::string SqliteDriverDatabase(Machine& machine, const std::string& windowsPath,
                                 SqlAccess access);

// The URI of a file (a path of the OS, UTF-8) that opens it only if it
// exists, with access, every byte outside the plain ASCII of a path
// percent-encoded.
std::string SqliteFileUri(std::string path, SqlAccess access);

}  // namespace xxj
