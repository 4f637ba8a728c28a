#pragma once
// The installer's packages unpacked for a run: a temporary folder of its own,
// marked as this run's, and the payload's packages and INI text written into
// it, each whole or not at all.

#include <string>
#include <vector>

namespace xxj {

class Machine;

// The INI text's file name in the temporary folder.
inline constexpr char kPayloadIniFileName[] = "2006ExeRegPath.ini";

// The temporary folder of one run, ending with "\": "xxjInstal" under the
// temporary path, a leftover one removed first, or the next free name
// xxjInstal1, xxjInstal12, ...; else "C:\xxjInstal\", else "D:\xxjInstal\".
// Raises Exception "请确认文件夹" + folder + "可写！" when none can be made.
std::string PrepareTempFolder(Machine& machine);

// Unpacks the payload of the installer at exePath into folder (ending with
// "\"): replaces list by the package files' paths in payload order and
// writes folder + "2006ExeRegPath.ini". The whole payload is checked first,
// with the packages' recorded digests: a damaged one, or a package whose
// bytes changed after packing, raises Exception naming exePath before
// anything is written, and a failed write removes the file it was writing.
void ExtractPackages(Machine& machine, const std::string& exePath, const std::string& folder,
                     std::vector<std::string>& list);

// folder + a new braced GUID + ".xxj", drawn again while such a file exists.
std::string NewPackageFileName(Machine& machine, const std::string& folder);

}  // namespace xxj
