#include "testutil/TestPrefix.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "platform/win32/Win32Machine.h"
#include "support/base/TextEncoding.h"
#include "testutil/TempFolder.h"

namespace xxj::testing {
namespace {

namespace fs = std::filesystem;

std::wstring WideFromUtf8(const std::string& utf8) {
  const std::u16string units = Utf16FromUtf8(utf8);
  return std::wstring(units.begin(), units.end());
}

std::vector<fs::path> Entries(const fs::path& folder) {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path());
  std::sort(entries.begin(), entries.end());
  return entries;
}

HKEY Root(bool machine) {
  return machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

bool KeyExists(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// The shortest leading part of keyPath that does not exist yet: removing it
// removes everything a write below it creates. Empty when the key exists.
std::string FirstMissingKey(HKEY root, const std::string& keyPath) {
  for (size_t cut = keyPath.find('\\');; cut = keyPath.find('\\', cut + 1)) {
    const std::string part = keyPath.substr(0, cut);
    if (!KeyExists(root, WideFromUtf8(part))) return part;
    if (cut == std::string::npos) return {};
  }
}

// A value as the prefix's file writes it: a text, or raw "dword:xxxxxxxx".
void SetValue(HKEY key, const RegistryEntry& entry) {
  const std::wstring name = WideFromUtf8(entry.name);
  LSTATUS status;
  if (entry.raw) {
    if (entry.value.rfind("dword:", 0) != 0)
      throw std::runtime_error("test registry value not supported: " + entry.value);
    const DWORD number = std::stoul(entry.value.substr(6), nullptr, 16);
    status = RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                            sizeof number);
  } else {
    const std::wstring text = WideFromUtf8(entry.value);
    status =
        RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }
  if (status != ERROR_SUCCESS) throw std::runtime_error("cannot set registry value " + entry.name);
}

}  // namespace

// What the test's writes did to the registry, undone in reverse.
struct TestPrefix::RegistryChanges {
  struct Change {
    bool machine;
    std::wstring key;
    std::optional<std::wstring> value;  // set on a key that was there
    std::optional<std::pair<DWORD, std::string>> before;
  };
  std::vector<Change> changes;

  // Undoes the changes to one hive, or to both.
  void Undo(std::optional<bool> machine = std::nullopt) {
    for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
      if (machine && it->machine != *machine) continue;
      if (!it->value) {
        RegDeleteTreeW(Root(it->machine), it->key.c_str());
        continue;
      }
      HKEY key = nullptr;
      if (RegOpenKeyExW(Root(it->machine), it->key.c_str(), 0, KEY_WRITE | KEY_WOW64_64KEY, &key) !=
          ERROR_SUCCESS) {
        continue;
      }
      if (it->before) {
        RegSetValueExW(key, it->value->c_str(), 0, it->before->first,
                       reinterpret_cast<const BYTE*>(it->before->second.data()),
                       static_cast<DWORD>(it->before->second.size()));
      } else {
        RegDeleteValueW(key, it->value->c_str());
      }
      RegCloseKey(key);
    }
    std::erase_if(changes, [&](const Change& c) { return !machine || c.machine == *machine; });
  }

  // Like rewriting the prefix's registry file: what an earlier write of the
  // hive did goes first.
  void Replace(bool machine, const std::vector<RegistryEntry>& entries) {
    Undo(machine);
    for (const RegistryEntry& entry : entries) Write(machine, entry);
  }

  void Write(bool machine, const RegistryEntry& entry) {
    const HKEY root = Root(machine);
    const std::wstring keyPath = WideFromUtf8(entry.key);
    const std::string missing = FirstMissingKey(root, entry.key);
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, keyPath.c_str(), 0, nullptr, 0,
                        KEY_READ | KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
      throw std::runtime_error("cannot create registry key " + entry.key);
    }
    if (!missing.empty()) {
      changes.push_back({machine, WideFromUtf8(missing), std::nullopt, std::nullopt});
    } else {
      Change change{machine, keyPath, WideFromUtf8(entry.name), std::nullopt};
      DWORD type = 0;
      DWORD size = 0;
      if (RegQueryValueExW(key, change.value->c_str(), nullptr, &type, nullptr, &size) ==
          ERROR_SUCCESS) {
        std::string data(size, '\0');
        RegQueryValueExW(key, change.value->c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(data.data()), &size);
        change.before = std::make_pair(type, data);
      }
      changes.push_back(std::move(change));
    }
    SetValue(key, entry);
    RegCloseKey(key);
  }
};

TestPrefix::TestPrefix()
    : driveCBefore_(Entries(DriveC())), registryChanges_(std::make_unique<RegistryChanges>()) {
  machine_ = NewWin32Machine();
}

TestPrefix::~TestPrefix() {
  // The current folder is the process's: a test that moved into drive C: or
  // into the test's own folder would keep that folder from being removed.
  SetCurrentDirectoryW(Path().parent_path().c_str());
  machine_.reset();
  registryChanges_->Undo();
  for (const fs::path& entry : Entries(DriveC())) {
    if (std::binary_search(driveCBefore_.begin(), driveCBefore_.end(), entry)) continue;
    std::error_code error;
    // Tests leave read-only files behind; make them removable first.
    for (auto it = fs::recursive_directory_iterator(entry, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
      SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    SetFileAttributesW(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(entry, error);
  }
}

std::filesystem::path TestPrefix::DriveC() const {
  return "C:\\";
}

// Empty on a Windows of its own, which has no prefix.
std::string TestPrefix::WinePrefixFolder() const {
  const char* prefix = std::getenv("WINEPREFIX");
  return prefix != nullptr ? prefix : "";
}

// The registry of a Windows has one architecture; arch names the prefix's.
void TestPrefix::WriteSystemReg(const std::vector<RegistryEntry>& entries, const std::string&) {
  registryChanges_->Replace(true, entries);
}

void TestPrefix::WriteUserReg(const std::vector<RegistryEntry>& entries, const std::string&) {
  registryChanges_->Replace(false, entries);
}

std::filesystem::path TestPrefix::WriteFile(const std::string& relative, const std::string& bytes) {
  const fs::path file = DriveC() / Utf8Path(relative);
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << bytes;
  return file;
}

}  // namespace xxj::testing
