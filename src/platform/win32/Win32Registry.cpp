/*
 * Reads the Windows registry, with read access only. OpenWindowsRegistryKey opens a key under the
 * local machine or the current user, optionally in the 32-bit view, and returns null if that
 * fails. Otherwise it returns a WindowsRegistryKey, which owns the handle and closes it when
 * destroyed. The key reads text values and lists value and subkey names, turning the registry's
 * UTF-16 into GBK. Failures come back as empty text or shorter lists, never as errors.
 */
#include "platform/win32/Win32Registry.h"

#include "platform/win32/WindowsApi.h"

#include <vector>

#include "platform/win32/WideText.h"

namespace xxj {
namespace {

class WindowsRegistryKey : public RegistryKey {
 public:
  explicit WindowsRegistryKey(HKEY key) : key_(key) {}
  ~WindowsRegistryKey() override { RegCloseKey(key_); }
  WindowsRegistryKey(const WindowsRegistryKey&) = delete;
  WindowsRegistryKey& operator=(const WindowsRegistryKey&) = delete;

  std::string ReadString(const std::string& valueName) const override {
    const std::wstring name = Wide(valueName);
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(key_, name.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
      // A missing value, or one of another type such as a number, reads as empty, the same as an
      // empty text.
      return {};
    }
    // The first query gives only the byte size; one extra character leaves room for a NUL the
    // stored text may lack. For example, 10 bytes give 6 wide characters.
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                         &size) != ERROR_SUCCESS) {
      return {};
    }
    // A stored text need not end with its NUL, and may hold one early.
    text.resize(size / sizeof(wchar_t));
    return GbkFromWide(std::wstring_view(text).substr(0, text.find(L'\0')));
  }

  bool HasValue(const std::string& valueName) const override {
    return RegQueryValueExW(key_, Wide(valueName).c_str(), nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
  }

  std::vector<std::string> ValueNames() const override {
    return Enumerate([this](DWORD index, wchar_t* name, DWORD* length) {
      return RegEnumValueW(key_, index, name, length, nullptr, nullptr, nullptr, nullptr);
    });
  }

  std::vector<std::string> SubKeyNames() const override {
    return Enumerate([this](DWORD index, wchar_t* name, DWORD* length) {
      return RegEnumKeyExW(key_, index, name, length, nullptr, nullptr, nullptr, nullptr);
    });
  }

 private:
  // Names are at most 16383 characters (values) and 255 (keys).
  template <typename Next>
  static std::vector<std::string> Enumerate(Next next) {
    std::vector<std::string> names;
    std::vector<wchar_t> buffer(16384);
    for (DWORD index = 0;; ++index) {
      // The length is set again each turn, because the call overwrites it with the name's length.
      DWORD length = static_cast<DWORD>(buffer.size());
      // Any result but success ends the list, including the result that marks its end.
      if (next(index, buffer.data(), &length) != ERROR_SUCCESS) break;
      names.push_back(GbkFromWide(std::wstring_view(buffer.data(), length)));
    }
    return names;
  }

  HKEY key_;
};

}  // namespace

std::unique_ptr<RegistryKey> OpenWindowsRegistryKey(RegistryHive hive, const std::string& keyPath,
                                                    RegistryView view) {
  std::string path = keyPath;
  while (!path.empty() && path.front() == '\\') path.erase(0, 1);
  // Any hive other than LocalMachine opens under the current user.
  const HKEY root = hive == RegistryHive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  REGSAM access = KEY_READ;
  // Any other view opens the key in the process's own default view.
  if (view == RegistryView::Bits32) access |= KEY_WOW64_32KEY;
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, Wide(path).c_str(), 0, access, &key) != ERROR_SUCCESS) return nullptr;
  return std::make_unique<WindowsRegistryKey>(key);
}

}  // namespace xxj
