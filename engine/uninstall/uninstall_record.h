#pragma once
// What an installation created, kept beside uninstall.exe so that the uninstaller
// removes exactly that: the list file, and the Apps & features entry in the registry.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/config.h"

namespace tarvendo {

constexpr wchar_t kUninstallerFileName[] = L"uninstall.exe";
constexpr wchar_t kUninstallListFileName[] = L"uninstall.lst";

enum class EntryKind : wchar_t { File = L'F', Folder = L'D', Shortcut = L'S' };

struct InstalledEntry {
  EntryKind kind = EntryKind::File;
  // Files and folders: relative to the install folder ("." is the folder itself);
  // shortcuts: the full path of the .lnk.
  std::wstring path;
  bool operator==(const InstalledEntry&) const = default;
};

// UTF-8 text: a header line, then one "<kind>\t<path>" line per entry.
std::string FormatUninstallList(const std::vector<InstalledEntry>& entries);
// False when the header is missing (not our file, or cut before its first line).
// A last line without its line end (a write cut short) is dropped.
bool ParseUninstallList(std::string_view text, std::vector<InstalledEntry>& entries);

// Entries of `extractedFolder` that do not yet exist in `installDir`, folders before
// their contents; "." first when the install folder itself does not exist yet.
std::vector<InstalledEntry> EntriesToCreate(const std::wstring& extractedFolder, const std::wstring& installDir);

// Adds `added` to what `installDir`'s list already holds when `mergeOld` (a reinstall
// keeps what the first installation created; a refused list is never merged) and writes
// the list through a temporary name: written, flushed, renamed, so a crash leaves the
// old list or the new one, never half of one.
bool SaveUninstallList(const std::wstring& installDir, const std::vector<InstalledEntry>& added,
                       std::wstring& error, bool mergeOld = true);
bool LoadUninstallList(const std::wstring& installDir, std::vector<InstalledEntry>& entries);

// The list's SHA-256 lives where only administrators can write: the value
// TarvendoListSha256 of the Apps & features key (else of HKLM\SOFTWARE\<regKey>).
constexpr wchar_t kListHashValueName[] = L"TarvendoListSha256";

enum class ListCheck {
  kMatches,       // the stored hash is the list's
  kNoHashStored,  // an installation made before the hash was kept: accepted, logged
  kChanged,       // the list is not the one the installation wrote: refused
  kUnreadable,    // missing, or not a list of ours
};

// Reads the list once, through one handle, parses it and compares its hash.
ListCheck LoadCheckedUninstallList(const InstallerConfig& config, const std::wstring& installDir,
                                   std::vector<InstalledEntry>& entries);

// Stores the hash of the list now in `installDir`. False when it cannot be read or written.
bool StoreUninstallListHash(const InstallerConfig& config, const std::wstring& installDir);

// HKLM\...\Uninstall\<name>: regKey with its backslashes as '_', or appName.
std::wstring UninstallKeyName(const InstallerConfig& config);
// A name that is one key directly below Uninstall: not empty, one part, not "." or "..".
// Nothing is written to or deleted from a key whose name fails this.
bool IsUninstallKeyNameUsable(std::wstring_view name);
std::wstring UninstallKeyPath(const InstallerConfig& config);

struct RegistryValue {
  std::wstring name;
  DWORD type = REG_SZ;
  std::wstring text;  // REG_SZ
  DWORD number = 0;   // REG_DWORD
};

// Every value of the Uninstall key, from plain inputs.
std::vector<RegistryValue> UninstallValues(const InstallerConfig& config, const std::wstring& installDir,
                                           const std::wstring& mainProgram, uint64_t installedBytes,
                                           const SYSTEMTIME& date);

// True when the Apps & features entry of these settings records `folder` (InstallLocation).
bool IsRecordedUninstallFolder(const InstallerConfig& config, const std::wstring& folder);

// False (nothing written) when the key name is not usable or the key cannot be written.
bool WriteUninstallEntry(const InstallerConfig& config, const std::vector<RegistryValue>& values);

// Deletes the values an installation writes on the Apps & features key (the list's hash
// among them, and
// `moreValues`), then the key when it is left empty. Never a tree; nothing at all when
// the key name is not usable.
bool DeleteUninstallEntry(const InstallerConfig& config, const std::vector<std::wstring>& moreValues = {});

}  // namespace tarvendo
