/*
 * Builds, stores, checks and reads back the list of entries an installation created, and writes
 * and removes the product's Apps & features registry entry. EntriesToCreate walks the extracted
 * files and keeps those not yet in the install folder. SaveUninstallList merges them with any old
 * list and replaces the file through a temporary copy, and StoreUninstallListHash records the
 * file's SHA-256 in HKLM. LoadCheckedUninstallList reads the file, compares its hash with the
 * stored one and only then parses it; parsing checks every path except 'S' entries with
 * IsListedPathSafe. DeleteUninstallEntry removes the values UninstallValues names, the hash and
 * any extra names, then the key if it is empty.
 */
#include "engine/uninstall/uninstall_record.h"

#include <cstdio>

#include "app/text.h"
#include "app/handles.h"
#include "engine/download/verify.h"
#include "engine/system/system_integration.h"
#include "engine/uninstall/registry_cleanup.h"
#include "engine/uninstall/removal.h"

namespace tarvendo {
namespace {

// The first line of every list; ParseUninstallList refuses text that does not start with it.
constexpr char kListHeader[] = "Tarvendo uninstall list 1";
// Has no trailing separator because DeleteValuesThenEmptyKeys joins with "\"; kUninstallRoot below
// has one for plain concatenation.
constexpr wchar_t kUninstallBase[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr wchar_t kUninstallRoot[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr wchar_t kTempSuffix[] = L".tmp";
// 16 MiB. A larger list is refused, which also keeps the size within the DWORD that ReadFile
// takes.
constexpr LONGLONG kMaxListBytes = 16 << 20;

// Any entry whose attributes can be read counts, whether file or folder.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Lists one folder level of source and records, relative to the top, each entry that does not yet
// exist under target. It descends into folders after the level's listing is done, whether or not
// they exist in target, so new files inside an existing folder are found too. A folder that cannot
// be listed adds nothing.
void Walk(const std::wstring& source, const std::wstring& target, const std::wstring& relative,
          std::vector<InstalledEntry>& out) {
  WIN32_FIND_DATAW entry = {};
  const UniqueFind find(FindFirstFileW((source + L"\\*").c_str(), &entry));
  if (!find) return;
  std::vector<std::wstring> folders;  // names, walked after this level
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring rel = relative.empty() ? name : relative + L"\\" + name;
    const bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // An entry already present in the install folder is not recorded.
    if (!Exists(target + L"\\" + rel)) out.push_back({isFolder ? EntryKind::Folder : EntryKind::File, rel});
    if (isFolder) folders.push_back(name);
  } while (FindNextFileW(find.get(), &entry));
  for (const std::wstring& name : folders) {
    Walk(source + L"\\" + name, target, relative.empty() ? name : relative + L"\\" + name, out);
  }
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// Reads a whole small file and hashes the same bytes, through one handle that nobody
// may write to meanwhile.
bool ReadFileText(const std::wstring& path, std::string& text, Sha256Digest* digest = nullptr) {
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size = {};
  // A file over kMaxListBytes is refused before anything is allocated.
  if (!file || !GetFileSizeEx(file.get(), &size) || size.QuadPart > kMaxListBytes) return false;
  text.resize(static_cast<size_t>(size.QuadPart));
  DWORD read = 0;
  // An empty file skips ReadFile and leaves text empty; a short read is a failure.
  if (!text.empty() &&
      (!ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr) || read != text.size())) {
    return false;
  }
  // The digest comes from HashFile on the same handle, after the read.
  return !digest || HashFile(file.get(), *digest);
}

std::wstring HexDigest(const Sha256Digest& digest) {
  constexpr wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring text;
  for (uint8_t byte : digest) {
    // Lowercase with the high nibble first: byte 0xA5 gives "a5", so a SHA-256 digest becomes 64
    // characters.
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

// Where the hash is kept: the Apps & features key when the product has one.
std::wstring ListHashKeyPath(const InstallerConfig& config) {
  // If the Uninstall key name is usable, the hash goes in that key. Otherwise it goes in
  // SOFTWARE\<regKey>. With neither, the path is empty and no hash is stored or found.
  if (IsUninstallKeyNameUsable(UninstallKeyName(config))) return UninstallKeyPath(config);
  if (IsRelativeRegistryKey(config.regKey)) return L"SOFTWARE\\" + config.regKey;
  return {};
}

bool WriteFlushed(const std::wstring& path, const std::string& text) {
  // No sharing, and CREATE_ALWAYS truncates an older temporary file. The flush puts the data on
  // disk before the rename in SaveUninstallList.
  UniqueHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file && WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size() && FlushFileBuffers(file.get());
}

}  // namespace

std::string FormatUninstallList(const std::vector<InstalledEntry>& entries) {
  // Each entry is one line: the kind's character, a tab, the path in UTF-8, then CRLF. A kind-'F'
  // file at bin\app.exe gives "F", a tab, "bin\app.exe".
  std::string text = std::string(kListHeader) + "\r\n";
  for (const InstalledEntry& entry : entries) {
    text += static_cast<char>(entry.kind);
    text += '\t';
    text += WideToUtf8(entry.path);
    text += "\r\n";
  }
  return text;
}

bool ParseUninstallList(std::string_view text, std::vector<InstalledEntry>& entries) {
  entries.clear();
  size_t start = 0;
  bool headerSeen = false;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) break;  // cut short: the line may be incomplete
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Both LF and CRLF line ends are accepted.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!headerSeen) {
      // The first complete line must be exactly the header; anything else rejects the whole text.
      if (line != kListHeader) return false;
      headerSeen = true;
      continue;
    }
    // Skips lines without a kind, a tab and at least one path character, and lines with an unknown
    // kind.
    if (line.size() < 3 || line[1] != '\t') continue;
    const char kind = line[0];
    if (kind != 'F' && kind != 'D' && kind != 'S') continue;
    const std::wstring path = Utf8ToWide(line.substr(2));
    // Never a path that climbs out of the install folder: every part is checked.
    const bool isFolderItself = kind == 'D' && path == L".";
    // 'S' entries keep their path unchecked, and "D" with "." stands for the install folder
    // itself. Every other path must pass IsListedPathSafe or its line is dropped.
    if (kind != 'S' && !isFolderItself && !IsListedPathSafe(path)) continue;
    entries.push_back({static_cast<EntryKind>(kind), path});
  }
  // Text with no complete header line, such as an empty file, fails; a header with no entries is a
  // valid empty list.
  return headerSeen;
}

std::vector<InstalledEntry> EntriesToCreate(const std::wstring& extractedFolder, const std::wstring& installDir) {
  std::vector<InstalledEntry> entries;
  // When the install folder does not exist yet, the folder itself is recorded first as ".".
  if (!Exists(installDir)) entries.push_back({EntryKind::Folder, L"."});
  // Trailing '\' are trimmed so the joins in Walk give single separators.
  std::wstring source = extractedFolder;
  while (!source.empty() && source.back() == L'\\') source.pop_back();
  std::wstring target = installDir;
  while (!target.empty() && target.back() == L'\\') target.pop_back();
  Walk(source, target, L"", entries);
  return entries;
}

bool LoadUninstallList(const std::wstring& installDir, std::vector<InstalledEntry>& entries) {
  std::string bytes;
  // No hash check here; LoadCheckedUninstallList is the checked read.
  if (!ReadFileText(installDir + L"\\" + kUninstallListFileName, bytes)) return false;
  return ParseUninstallList(bytes, entries);
}

bool SaveUninstallList(const std::wstring& installDir, const std::vector<InstalledEntry>& added,
                       std::wstring& error, bool mergeOld) {
  std::vector<InstalledEntry> entries;
  // A missing or unreadable old list is ignored, and the list starts empty.
  if (mergeOld) LoadUninstallList(installDir, entries);
  for (const InstalledEntry& entry : added) {
    bool known = false;
    // Entries match on kind and case-insensitive path. Old entries keep their order, new ones are
    // appended, and duplicates within added are dropped as well.
    for (const InstalledEntry& old : entries) known = known || (old.kind == entry.kind && SamePath(old.path, entry.path));
    if (!known) entries.push_back(entry);
  }
  const std::wstring path = installDir + L"\\" + kUninstallListFileName;
  const std::wstring temp = path + kTempSuffix;
  const std::string text = FormatUninstallList(entries);
  // Written to the list's name plus ".tmp" first, so a failed write leaves the old list whole.
  if (!WriteFlushed(temp, text)) {
    error = L"Cannot write " + temp;
    DeleteFileW(temp.c_str());
    return false;
  }
  // The rename replaces the list in one step; WRITE_THROUGH returns only once the rename is on
  // disk.
  if (!MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = L"Cannot rename " + temp;
    DeleteFileW(temp.c_str());
    return false;
  }
  return true;
}

ListCheck LoadCheckedUninstallList(const InstallerConfig& config, const std::wstring& installDir,
                                   std::vector<InstalledEntry>& entries) {
  entries.clear();
  std::string bytes;
  Sha256Digest digest = {};
  // The file is read and hashed once, and the same bytes are parsed below.
  if (!ReadFileText(installDir + L"\\" + kUninstallListFileName, bytes, &digest)) return ListCheck::kUnreadable;
  const std::wstring keyPath = ListHashKeyPath(config);
  // 80 characters hold a 64-character hex digest and its terminator; size is in bytes, as
  // RegGetValueW takes it.
  wchar_t stored[80] = {};
  DWORD size = sizeof(stored);
  const LSTATUS status = keyPath.empty() ? ERROR_FILE_NOT_FOUND
                                         : RegGetValueW(HKEY_LOCAL_MACHINE, keyPath.c_str(), kListHashValueName,
                                                        RRF_RT_REG_SZ, nullptr, stored, &size);
  Sha256Digest expected = {};
  // A stored value that does not parse, or that differs from the file's digest, counts as a
  // changed list.
  if (status == ERROR_SUCCESS && (!ParseSha256(stored, expected) || expected != digest)) return ListCheck::kChanged;
  // Any other failure to read the value is a changed list too: only "not there" is an old installation.
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return ListCheck::kChanged;
  // Parsed only after the hash check, so entries stay empty on kChanged.
  if (!ParseUninstallList(bytes, entries)) return ListCheck::kUnreadable;
  // kNoHashStored means the list parsed but there was no hash to compare it with.
  return status == ERROR_SUCCESS ? ListCheck::kMatches : ListCheck::kNoHashStored;
}

bool StoreUninstallListHash(const InstallerConfig& config, const std::wstring& installDir) {
  std::string bytes;
  Sha256Digest digest = {};
  const std::wstring keyPath = ListHashKeyPath(config);
  // Fails without a key path or a readable list; the hash is taken from the file as it is on disk
  // now.
  if (keyPath.empty() || !ReadFileText(installDir + L"\\" + kUninstallListFileName, bytes, &digest)) return false;
  const std::wstring text = HexDigest(digest);
  UniqueRegKey key;
  // The key is created if missing, and the value is REG_SZ including its terminator: 130 bytes for
  // 64 digits.
  return RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(),
                         nullptr) == ERROR_SUCCESS &&
         RegSetValueExW(key.get(), kListHashValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

std::wstring UninstallKeyName(const InstallerConfig& config) {
  // regKey "Vendor\App" gives "Vendor_App"; with no regKey the app name is used as it stands.
  if (config.regKey.empty()) return config.appName;
  return ReplaceAll(config.regKey, L"\\", L"_");
}

bool IsUninstallKeyNameUsable(std::wstring_view name) {
  // A usable name is exactly one key below Uninstall: not empty, not "." or "..", and with no
  // slash of either kind.
  return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"\\/") == std::wstring_view::npos;
}

std::wstring UninstallKeyPath(const InstallerConfig& config) { return kUninstallRoot + UninstallKeyName(config); }

std::vector<RegistryValue> UninstallValues(const InstallerConfig& config, const std::wstring& installDir,
                                           const std::wstring& mainProgram, uint64_t installedBytes,
                                           const SYSTEMTIME& date) {
  // The quoted uninstaller path plus /UNINSTALL; the quiet form appends /VERYSILENT.
  const std::wstring uninstaller = L"\"" + installDir + L"\\" + kUninstallerFileName + L"\" /UNINSTALL";
  // Year, month and day joined without separators, using widths 4, 2 and 2.
  const std::wstring day = DecimalText(date.wYear, 4) + DecimalText(date.wMonth, 2) + DecimalText(date.wDay, 2);
  // Apps & features reads kilobytes, rounded up so a small product never shows 0.
  const uint64_t kilobytes = (installedBytes + 1023) / 1024;
  // 1025 bytes gives 2, 1024 gives 1 and 0 gives 0; a count beyond the DWORD range is clamped to
  // its maximum.
  const DWORD estimated = kilobytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(kilobytes);
  // Text values carry number 0 and DWORD values empty text; WriteUninstallEntry picks which field
  // to write by type.
  return {
      {L"DisplayName", REG_SZ, config.appName, 0},
      {L"DisplayVersion", REG_SZ, config.appVersion, 0},
      {L"Publisher", REG_SZ, config.publisher, 0},
      {L"InstallLocation", REG_SZ, installDir, 0},
      {L"DisplayIcon", REG_SZ, mainProgram, 0},
      {L"UninstallString", REG_SZ, uninstaller, 0},
      {L"QuietUninstallString", REG_SZ, uninstaller + L" /VERYSILENT", 0},
      {L"EstimatedSize", REG_DWORD, L"", estimated},
      {L"InstallDate", REG_SZ, day, 0},
      {L"NoModify", REG_DWORD, L"", 1},
      {L"NoRepair", REG_DWORD, L"", 1},
  };
}

bool WriteUninstallEntry(const InstallerConfig& config, const std::vector<RegistryValue>& values) {
  // Refused when the name would not be a single key below Uninstall.
  if (!IsUninstallKeyNameUsable(UninstallKeyName(config))) return false;
  UniqueRegKey key;
  // Created under HKLM if missing; existing values that are not in the list are left as they are.
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, UninstallKeyPath(config).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                      key.put(), nullptr) != ERROR_SUCCESS) {
    return false;
  }
  bool all = true;
  for (const RegistryValue& value : values) {
    LSTATUS status;
    // Only REG_DWORD writes the number; every other type is written as REG_SZ with its terminator.
    if (value.type == REG_DWORD) {
      status = RegSetValueExW(key.get(), value.name.c_str(), 0, REG_DWORD,
                              reinterpret_cast<const BYTE*>(&value.number), sizeof(DWORD));
    } else {
      status = RegSetValueExW(key.get(), value.name.c_str(), 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(value.text.c_str()),
                              static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t)));
    }
    // Every value is tried, and any single failure makes the result false.
    all = all && status == ERROR_SUCCESS;
  }
  return all;
}

bool IsRecordedUninstallFolder(const InstallerConfig& config, const std::wstring& folder) {
  if (!IsUninstallKeyNameUsable(UninstallKeyName(config))) return false;
  // MAX_PATH*2 characters; a longer recorded value does not fit, so the call fails and the folder
  // counts as not recorded.
  wchar_t recorded[MAX_PATH * 2] = {};
  DWORD size = sizeof(recorded);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, UninstallKeyPath(config).c_str(), L"InstallLocation", RRF_RT_REG_SZ, nullptr,
                   recorded, &size) != ERROR_SUCCESS) {
    return false;
  }
  std::wstring a = recorded;
  std::wstring b = folder;
  while (!a.empty() && a.back() == L'\\') a.pop_back();
  while (!b.empty() && b.back() == L'\\') b.pop_back();
  // Compared case-insensitively after trimming trailing '\' on both sides; an empty record never
  // matches.
  return !a.empty() && SamePath(a, b);
}

bool DeleteUninstallEntry(const InstallerConfig& config, const std::vector<std::wstring>& moreValues) {
  const std::wstring name = UninstallKeyName(config);
  if (!IsUninstallKeyNameUsable(name)) return false;
  std::vector<std::wstring> names = moreValues;
  names.push_back(kListHashValueName);
  // UninstallValues is called only for its value names, so its empty arguments do not matter.
  for (const RegistryValue& value : UninstallValues(config, L"", L"", 0, SYSTEMTIME{})) names.push_back(value.name);
  // The key goes only once nothing else is left in it, and the Uninstall key itself is never
  // deleted.
  return DeleteValuesThenEmptyKeys(kUninstallBase, name, names);
}

}  // namespace tarvendo
