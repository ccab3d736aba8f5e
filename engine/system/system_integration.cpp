/*
 * Writes and removes the product's record under HKLM\SOFTWARE, creates and reads desktop shell
 * links, and finds the program to start after installing. Keys and names from the configuration
 * pass shape checks (IsRelativeRegistryKey, IsNameInsideFolder, IsPlainFileName) before they are
 * joined to a registry or folder path. WriteRecordAndShortcut runs the closing steps on the worker
 * and starts COM itself; DeleteInstallRecord and IsRecordedInstallFolder work with the same value
 * names that the record is written with.
 */
#include "engine/system/system_integration.h"

#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <vector>

#include "engine/install/extract.h"
#include "app/setting_rules.h"
#include "app/handles.h"
#include "engine/uninstall/registry_cleanup.h"

namespace tarvendo {

namespace {

constexpr wchar_t kSoftwareRoot[] = L"SOFTWARE";
constexpr wchar_t kSoftwareKey[] = L"SOFTWARE\\";
// Matched as substrings of the lowercased file name, so "updater.exe" or "CrashPad.exe" are
// skipped as well.
constexpr const wchar_t* kExcludedWords[] = {L"unins",  L"uninstall", L"setup", L"install",
                                             L"update", L"helper",    L"crash", L"report",
                                             L"service", L"qtwebengineprocess"};
// Depth 2 searches the folder, its subfolders and their subfolders.
constexpr int kLaunchSearchDepth = 2;
constexpr wchar_t kExeSuffix[] = L".exe";
constexpr wchar_t kLinkSuffix[] = L".lnk";

void WriteStringValue(const std::wstring& keyPath, const wchar_t* name, const std::wstring& value) {
  UniqueRegKey key;
  // Creates the key and any missing parent keys; when that fails, this value is skipped silently.
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.put(),
                      nullptr) != ERROR_SUCCESS) {
    return;
  }
  // REG_SZ sizes are in bytes and include the terminating null: "abc" gives (3 + 1) * 2 = 8.
  const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
  RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
}

std::wstring DesktopFolder() {
  wchar_t buffer[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, buffer))) return {};
  return buffer;
}

// A name the shell can save as one file on the desktop: no folder part, no stream, no device syntax.
bool IsPlainFileName(const std::wstring& name) {
  if (name.empty()) return false;
  for (wchar_t c : name) {
    // Control characters below 0x20 and the nine reserved characters refuse the name; ':' is among
    // them, which rules out streams and drive letters.
    if (c < 0x20 || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos) return false;
  }
  return true;
}

bool IsAcceptableExecutable(const std::wstring& base, const std::wstring& name) {
  const std::wstring lower = ToLower(name);
  const size_t suffix = std::wstring_view(kExeSuffix).size();
  // A name no longer than ".exe" is refused, so ".exe" alone never counts; the lowered copy makes
  // the suffix test case-insensitive.
  if (lower.size() <= suffix || lower.compare(lower.size() - suffix, suffix, kExeSuffix) != 0) return false;
  // Only the file-name part of base + name is tested for excluded words, so a folder called
  // "setup" does not exclude the programs inside it.
  return !IsExcludedExecutable(base + name);
}

}  // namespace

bool WriteInstallRecord(const std::wstring& installFolder, const std::wstring& appName,
                        const std::wstring& appVersion, const std::wstring& publisher, const std::wstring& regKey) {
  // The path is relative to HKLM: regKey "Vendor\App" gives SOFTWARE\Vendor\App.
  const std::wstring keyPath = kSoftwareKey + regKey;
  // Value by value: a value whose key cannot be opened is skipped, the rest still written.
  WriteStringValue(keyPath, kInstallRecordValueNames[0], installFolder);
  WriteStringValue(keyPath, kInstallRecordValueNames[1], appName);
  WriteStringValue(keyPath, kInstallRecordValueNames[2], publisher);
  WriteStringValue(keyPath, kInstallRecordValueNames[3], appVersion);
  return true;
}

bool CreateShellShortcut(const std::wstring& targetPath, const std::wstring& linkPath) {
  ComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, PutVoid(link)))) {
    return false;
  }
  link->SetPath(targetPath.c_str());
  const size_t slash = targetPath.rfind(L'\\');
  // The working folder is the target's folder: "C:\P\app.exe" gives "C:\P"; a target without a
  // backslash is used whole.
  const std::wstring workingFolder = slash == std::wstring::npos ? targetPath : targetPath.substr(0, slash);
  link->SetWorkingDirectory(workingFolder.c_str());
  ComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, PutVoid(file)))) return false;
  return SUCCEEDED(file->Save(linkPath.c_str(), TRUE));
}

bool IsRelativeRegistryKey(std::wstring_view key) {
  if (key.empty() || key.front() == L'\\' || key.find(L'/') != std::wstring_view::npos) return false;
  size_t start = 0;
  // The loop runs up to start == size, so a trailing backslash leaves an empty last part and is
  // refused: "A\B\" fails, as does "A\\B".
  while (start <= key.size()) {
    size_t end = key.find(L'\\', start);
    if (end == std::wstring_view::npos) end = key.size();
    const std::wstring_view part = key.substr(start, end - start);
    if (part.empty() || part == L"." || part == L"..") return false;
    start = end + 1;
  }
  return true;
}

bool IsNameInsideFolder(std::wstring_view name) {
  if (name.empty() || name.front() == L'\\' || name.front() == L'/' || name.find(L':') != std::wstring_view::npos) {
    return false;
  }
  size_t start = 0;
  // Unlike registry keys, empty parts and "." pass here; only a ".." part is refused, and '/'
  // separates parts too: "bin/../x.exe" fails.
  while (start <= name.size()) {
    size_t end = name.find_first_of(L"\\/", start);
    if (end == std::wstring_view::npos) end = name.size();
    if (name.substr(start, end - start) == L"..") return false;
    start = end + 1;
  }
  return true;
}

bool IsExcludedExecutable(std::wstring_view path) {
  const std::wstring copy(path);
  const std::wstring name = ToLower(PathFindFileNameW(copy.c_str()));
  for (const wchar_t* word : kExcludedWords) {
    if (name.find(word) != std::wstring::npos) return true;
  }
  return false;
}

std::wstring FindMainExecutable(const std::wstring& folder, int depth) {
  if (folder.empty() || depth < 0) return {};
  std::wstring base = folder;
  if (base.back() != L'\\' && base.back() != L'/') base += L'\\';

  WIN32_FIND_DATAW entry = {};
  const UniqueFind find(FindFirstFileW((base + L"*").c_str(), &entry));
  if (!find) return {};
  std::wstring result;
  std::vector<std::wstring> subfolders;
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // At depth 0 subfolders are not collected, which ends the recursion.
      if (depth > 0) subfolders.push_back(base + name);
    } else if (IsAcceptableExecutable(base, name)) {
      result = base + name;
      break;
    }
  } while (FindNextFileW(find.get(), &entry));
  if (!result.empty()) return result;

  for (const std::wstring& subfolder : subfolders) {
    // Subfolders are searched one after another, each to depth - 1, and the first that yields a
    // program wins.
    std::wstring found = FindMainExecutable(subfolder, depth - 1);
    if (!found.empty()) return found;
  }
  return {};
}

std::wstring ResolveLaunchTarget(const InstallerConfig& config, const std::wstring& installFolder) {
  // A name reaching outside the folder ("..\\x.exe", "C:\\x.exe") is not ours to start.
  if (IsNameInsideFolder(config.exeName)) {
    const std::wstring candidate = installFolder + L"\\" + config.exeName;
    // Any existing entry with that name is accepted; otherwise, or for a name outside the folder,
    // discovery takes over.
    if (GetFileAttributesW(candidate.c_str()) != INVALID_FILE_ATTRIBUTES) return candidate;
  }
  return FindMainExecutable(installFolder, kLaunchSearchDepth);
}

std::wstring DesktopShortcutPath(const InstallerConfig& config) {
  // An appName such as "A:B" or "..\X" would put the link elsewhere than the desktop.
  if (!IsPlainFileName(config.appName)) return {};
  const std::wstring desktop = DesktopFolder();
  if (desktop.empty()) return {};  // "\<appName>.lnk" would land in the root of the current drive
  return desktop + L"\\" + config.appName + kLinkSuffix;
}

std::wstring ShortcutTarget(const std::wstring& linkPath) {
  const UniqueComSession com = StartCom();
  ComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, PutVoid(link)))) {
    return {};
  }
  ComPtr<IPersistFile> file;
  // The link is loaded read-only; a missing or unreadable file gives an empty answer.
  if (FAILED(link->QueryInterface(IID_IPersistFile, PutVoid(file))) || FAILED(file->Load(linkPath.c_str(), STGM_READ))) {
    return {};
  }
  wchar_t target[MAX_PATH] = {};
  // SLGP_RAWPATH returns the stored path without expanding environment variables.
  if (FAILED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH))) return {};
  return target;
}

bool DeleteInstallRecord(const std::wstring& regKey, const std::vector<std::wstring>& moreValues) {
  if (!IsRelativeRegistryKey(regKey)) return true;  // no record was written for such a key
  // The four record values come first, then any extra names the caller gives.
  std::vector<std::wstring> names(std::begin(kInstallRecordValueNames), std::end(kInstallRecordValueNames));
  names.insert(names.end(), moreValues.begin(), moreValues.end());
  return DeleteValuesThenEmptyKeys(kSoftwareRoot, regKey, names);
}

bool IsRecordedInstallFolder(const std::wstring& regKey, const std::wstring& folder) {
  if (!IsRelativeRegistryKey(regKey)) return false;
  wchar_t recorded[MAX_PATH * 2] = {};
  DWORD size = sizeof(recorded);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, (kSoftwareKey + regKey).c_str(), kInstallRecordValueNames[0], RRF_RT_REG_SZ,
                   nullptr, recorded, &size) != ERROR_SUCCESS) {
    return false;
  }
  // Trailing separators are dropped on both sides and the comparison ignores case: "C:\App\"
  // matches "c:\app".
  auto trimmed = [](std::wstring path) {
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
  };
  const std::wstring a = trimmed(recorded);
  const std::wstring b = trimmed(folder);
  return !a.empty() && CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

void WriteRecordAndShortcut(const InstallerConfig& config, const std::wstring& installDir) {
  // A key such as "..\\..\\Run" or "\\X" could land outside SOFTWARE, and one inside a
  // shared key (Microsoft, ...\\Run) would be acted on by the system: no record then.
  if (IsRelativeRegistryKey(config.regKey) && IsUsableRegKey(CheckRegKey(config.regKey).verdict)) {
    WriteInstallRecord(installDir, config.appName, config.appVersion, config.publisher, config.regKey);
  }
  if (!config.createShortcut) return;
  // The window thread's COM does not reach this worker thread.
  const UniqueComSession com = StartCom();
  const std::wstring link = DesktopShortcutPath(config);
  if (link.empty()) return;
  // An empty exeName passes this check; a name reaching outside the folder skips the shortcut but
  // not the record already written above.
  if (!config.exeName.empty() && !IsNameInsideFolder(config.exeName)) return;
  CreateShellShortcut(installDir + L"\\" + config.exeName, link);
}

}  // namespace tarvendo
