/*
 * Judges whether anyone besides SYSTEM, Administrators, TrustedInstaller or the installing account
 * can change an install folder, and secures the folder before the install writes there.
 * ReadFolderAccess gathers the facts from the system: owner, DACL as SDDL, emptiness, and whether
 * the volume keeps access lists. DecideFolderAccess judges those facts alone. PrepareInstallFolder
 * ties the two together: it creates a missing folder with the protected list, or protects an
 * existing one in place and then reads and judges it again. PrepareFolderForJob runs this for a
 * job and maps the outcome to a Failure. IsExistingFolderAcceptable applies the same judgement
 * earlier, without changing anything.
 */
#include "engine/install/folder_access.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cwctype>
#include <vector>

#include "app/handles.h"
#include "app/failure.h"
#include "app/sddl_text.h"
#include "app/text.h"
#include "engine/system/system_integration.h"

namespace tarvendo {
namespace {

constexpr wchar_t kSystemSid[] = L"S-1-5-18";
constexpr wchar_t kAdministratorsSid[] = L"S-1-5-32-544";
constexpr wchar_t kTrustedInstallerSid[] = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
constexpr wchar_t kCreatorOwnerSid[] = L"S-1-3-0";
constexpr wchar_t kCreatorGroupSid[] = L"S-1-3-1";
// Whoever holds one of these can replace or add files, or take the folder over.
constexpr ACCESS_MASK kChangingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD |
                                        DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_ALL | GENERIC_WRITE |
                                        MAXIMUM_ALLOWED;
// The protected list without the owner, for a caller who may not name Administrators as owner.
constexpr size_t kOwnerPartChars = 4;  // "O:BA"

// By hand: the C library's formatting would bring its whole printf into the installer.
std::wstring Hex(DWORD value) {
  // Digits are prepended from the lowest nibble: 0x1200a9 builds "9", "a9", "0a9" and so on up to
  // "1200a9"; the do-while makes 0 give "0x0".
  constexpr wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring digits;
  do {
    digits.insert(digits.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return L"0x" + digits;
}

bool SameSid(const std::wstring& a, const std::wstring& b) {
  // Ordinal and case-insensitive; an empty `a` never matches, so a SID that could not be read is
  // never taken as trusted.
  return !a.empty() && CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool IsTrusted(const std::wstring& sid, const std::wstring& installingUser) {
  return SameSid(sid, kSystemSid) || SameSid(sid, kAdministratorsSid) || SameSid(sid, kTrustedInstallerSid) ||
         SameSid(sid, installingUser);
}

std::wstring SidText(PSID sid) {
  UniqueLocal<wchar_t> text;
  // A null SID or a failed conversion gives an empty string.
  if (!sid || !ConvertSidToStringSidW(sid, text.put())) return {};
  return text.get();
}

std::wstring CurrentUserSid() {
  UniqueHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return {};
  DWORD size = 0;
  // This first call only asks for the size and fails by design; a size of 0 means the token could
  // not be queried.
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
  return SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

bool HasAccessLists(const std::wstring& folder) {
  wchar_t volume[MAX_PATH] = {};
  DWORD flags = 0;
  if (!GetVolumePathNameW(folder.c_str(), volume, MAX_PATH) ||
      !GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) {
    return true;  // unknown: judge the list the system reports
  }
  return (flags & FILE_PERSISTENT_ACLS) != 0;
}

bool IsEmptyFolder(const std::wstring& folder) {
  WIN32_FIND_DATAW data = {};
  UniqueFind find(FindFirstFileW((folder + L"\\*").c_str(), &data));
  // When the search cannot start, the folder counts as empty.
  if (!find) return true;
  do {
    const std::wstring_view name = data.cFileName;
    if (name != L"." && name != L"..") return false;
  } while (FindNextFileW(find.get(), &data));
  return true;
}

std::wstring SystemErrorText(const wchar_t* what, const std::wstring& folder, DWORD error) {
  // For example, ("Cannot create the folder", "D:\App", 5) gives "Cannot create the folder D:\App
  // (error 5)".
  return std::wstring(what) + L" " + folder + L" (error " + DecimalText(error) + L")";
}

// The protected descriptor; without its owner part when `withOwner` is false.
bool ProtectedDescriptor(bool withOwner, UniqueLocal<void>& descriptor) {
  // Skipping four characters drops "O:BA", leaving a descriptor that carries only the DACL.
  const wchar_t* sddl = withOwner ? kProtectedFolderSddl : kProtectedFolderSddl + kOwnerPartChars;
  return ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, descriptor.put(), nullptr);
}

bool IsOwnerRefusal(DWORD error) { return error == ERROR_INVALID_OWNER || error == ERROR_PRIVILEGE_NOT_HELD; }

bool CreateOneProtected(const std::wstring& folder, DWORD& error) {
  // The first try names Administrators as owner; only an owner refusal leads to a second try
  // without one. Any other error ends at once with its code in `error`.
  for (bool withOwner : {true, false}) {
    UniqueLocal<void> descriptor;
    if (!ProtectedDescriptor(withOwner, descriptor)) {
      error = GetLastError();
      return false;
    }
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor.get(), FALSE};
    if (CreateDirectoryW(folder.c_str(), &attributes)) return true;
    error = GetLastError();
    if (!IsOwnerRefusal(error)) return false;
  }
  return false;
}

bool IsDriveOrUncPath(const std::wstring& path) {
  if (path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) {
    return true;
  }
  return path.size() > 2 && path[0] == L'\\' && path[1] == L'\\';
}

// Walks from the full path toward the root, and the first part that exists decides: a file gives
// true, a directory false. "C:\A\f.txt\B", where f.txt is a file, gives true.
bool HasFileOnTheWay(std::wstring path) {
  while (!path.empty()) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return false;
    path.resize(slash);
  }
  return false;
}

}  // namespace

FolderAccessDecision DecideFolderAccess(const FolderAccessFacts& facts) {
  FolderAccessDecision decision;
  // Without access lists there is nothing to judge. This is the only accept that carries a reason,
  // which PrepareInstallFolder uses to pick its log line.
  if (!facts.hasAccessList) {
    decision.verdict = FolderAccessVerdict::kAccept;
    decision.reason = L"the file system keeps no access lists";
    return decision;
  }
  std::wstring unsafe;
  // An owner can change the DACL, so an untrusted owner makes the folder unsafe before any entry
  // is looked at.
  if (!IsTrusted(facts.ownerSid, facts.installingUserSid)) unsafe = L"the owner " + facts.ownerSid;

  UniqueLocal<void> descriptor;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  // The DACL is parsed from facts.sddl rather than read from the system, so the verdict rests on
  // the given facts alone.
  if (unsafe.empty() &&
      (!ConvertStringSecurityDescriptorToSecurityDescriptorW(facts.sddl.c_str(), SDDL_REVISION_1, descriptor.put(),
                                                             nullptr) ||
       !GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted))) {
    unsafe = L"an access list that cannot be read";
  }
  // A missing or null DACL grants everyone full access.
  if (unsafe.empty() && (!present || !dacl || SddlHasNoAccessList(facts.sddl))) unsafe = L"everyone (no access list)";
  for (DWORD i = 0; unsafe.empty() && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) {
      unsafe = L"an access list that cannot be read";
      break;
    }
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    // Object entries have a layout other than ACCESS_ALLOWED_ACE, so they are refused rather than
    // read as plain allow entries.
    if (header->AceType == ACCESS_ALLOWED_OBJECT_ACE_TYPE ||
        header->AceType == ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE) {
      unsafe = L"an entry of a kind folders do not carry";
      break;
    }
    // Deny entries only take away; the decision does not count on them.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE) continue;
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    // Entries that grant only reading or running pass.
    if ((allowed->Mask & kChangingRights) == 0) continue;
    // SidStart is the first DWORD of the SID stored inline in the entry.
    const std::wstring sid = SidText(const_cast<DWORD*>(&allowed->SidStart));
    if (IsTrusted(sid, facts.installingUserSid)) continue;
    // Every folder in Program Files has these: they only shape what a creator gets later.
    const bool creator = SameSid(sid, kCreatorOwnerSid) || SameSid(sid, kCreatorGroupSid);
    // Only inherit-only creator entries pass; a creator entry that applies to the folder itself is
    // judged like any other SID.
    if (creator && (header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
    // The offending SID and its mask become the reason, for example "<sid> (rights 0x1301bf)".
    unsafe = sid + L" (rights " + Hex(allowed->Mask) + L")";
  }

  if (unsafe.empty()) {
    decision.verdict = FolderAccessVerdict::kAccept;
    return decision;
  }
  decision.reason = L"can be changed by " + unsafe;
  // An unsafe folder is protected only when it is empty or already the product's own; a nonempty
  // folder holding anything else is refused.
  decision.verdict =
      facts.empty || facts.productFolder ? FolderAccessVerdict::kProtect : FolderAccessVerdict::kRefuse;
  return decision;
}

bool ReadFolderAccess(const std::wstring& folder, FolderAccessFacts& facts, std::wstring& error) {
  // These facts are set before the security read, so they hold even when that read fails.
  // productFolder is left for the caller to fill.
  facts.hasAccessList = HasAccessLists(folder);
  facts.installingUserSid = CurrentUserSid();
  facts.empty = IsEmptyFolder(folder);
  UniqueLocal<void> descriptor;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  const DWORD status = GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT,
                                             OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                             nullptr, &dacl, nullptr, descriptor.put());
  if (status != ERROR_SUCCESS) {
    // On a volume without access lists a failed read is not an error: the facts already say there
    // is nothing to judge.
    if (!facts.hasAccessList) return true;
    error = SystemErrorText(L"Cannot read the access list of", folder, status);
    return false;
  }
  facts.ownerSid = SidText(owner);
  UniqueLocal<wchar_t> sddl;
  // The SDDL is rebuilt from the descriptor just read, with its owner and DACL, so the decision
  // sees what the system reports.
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.get(), SDDL_REVISION_1,
                                                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                                            sddl.put(), nullptr)) {
    error = SystemErrorText(L"Cannot read the access list of", folder, GetLastError());
    return false;
  }
  facts.sddl = sddl.get();
  return true;
}

bool CreateProtectedFolder(const std::wstring& folder, std::wstring& error) {
  // The missing parts, outermost first.
  std::vector<std::wstring> missing;
  std::wstring path = folder;
  while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  // Collects each missing part while walking up. For "C:\A\B" with neither folder existing, it
  // records "C:\A\B", then "C:\A", and stops there.
  while (!path.empty() && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    missing.push_back(path);
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos || slash < 3) break;  // never past "C:\"
    path.resize(slash);
  }
  // Created outermost first, since each folder can only be made inside an existing one.
  for (auto part = missing.rbegin(); part != missing.rend(); ++part) {
    DWORD code = 0;
    // A part reported as already existing is let through.
    if (!CreateOneProtected(*part, code) && code != ERROR_ALREADY_EXISTS) {
      error = SystemErrorText(L"Cannot create the folder", *part, code);
      return false;
    }
  }
  return true;
}

bool ProtectFolderInPlace(const std::wstring& folder, std::wstring& error) {
  DWORD status = ERROR_SUCCESS;
  for (bool withOwner : {true, false}) {
    UniqueLocal<void> descriptor;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    PSID owner = nullptr;
    if (!ProtectedDescriptor(withOwner, descriptor) ||
        !GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted) ||
        !GetSecurityDescriptorOwner(descriptor.get(), &owner, &defaulted)) {
      status = GetLastError();
      break;
    }
    // PROTECTED_DACL_SECURITY_INFORMATION cuts the folder off from its parent's inheritable
    // entries, so only the protected list's entries stay on it.
    SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;
    if (withOwner) what |= OWNER_SECURITY_INFORMATION;
    // SetNamedSecurityInfoW takes a non-const path, hence the copy.
    std::wstring path = folder;
    // On the second try no owner is passed, so the folder keeps its current owner.
    status = SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT, what, withOwner ? owner : nullptr, nullptr, dacl,
                                   nullptr);
    if (status == ERROR_SUCCESS) return true;
    // Only an owner refusal leads to the retry; any other status ends here with that status in the
    // error text.
    if (!IsOwnerRefusal(status)) break;
  }
  error = SystemErrorText(L"Cannot protect the folder", folder, status);
  return false;
}

FolderPreparation PrepareInstallFolder(const std::wstring& folder, bool productFolder, std::wstring& log) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  // A missing folder is created protected and needs no judgement.
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (!CreateProtectedFolder(folder, log)) return FolderPreparation::kFailed;
    log = L"Created the install folder with a protected access list: " + folder;
    return FolderPreparation::kReady;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    log = L"The install folder is a file: " + folder;
    return FolderPreparation::kFailed;
  }
  FolderAccessFacts facts;
  // productFolder is set afterwards, since ReadFolderAccess does not fill it.
  if (!ReadFolderAccess(folder, facts, log)) return FolderPreparation::kFailed;
  facts.productFolder = productFolder;
  const FolderAccessDecision decision = DecideFolderAccess(facts);
  switch (decision.verdict) {
    case FolderAccessVerdict::kAccept:
      log = decision.reason.empty() ? L"The install folder can be changed only by administrators: " + folder
                                    : L"The install folder is accepted, " + decision.reason + L": " + folder;
      return FolderPreparation::kReady;
    case FolderAccessVerdict::kRefuse:
      log = L"Refused the install folder " + folder + L": it is not empty and " + decision.reason;
      return FolderPreparation::kRefused;
    case FolderAccessVerdict::kProtect:
      break;
  }
  std::wstring error;
  if (!ProtectFolderInPlace(folder, error)) {
    log = error;
    return FolderPreparation::kFailed;
  }
  // The system may keep less than it was given: what it now reports must pass.
  FolderAccessFacts after;
  // The second read leaves productFolder false, so after protecting, the folder must pass as
  // kAccept on its own and not through the product exception.
  if (!ReadFolderAccess(folder, after, error) || DecideFolderAccess(after).verdict != FolderAccessVerdict::kAccept) {
    // When the check fails without a read error, the log keeps the original reason.
    log = L"The install folder " + folder + L" could not be protected: " + (error.empty() ? decision.reason : error);
    return FolderPreparation::kFailed;
  }
  log = L"Protected the install folder in place (it " + decision.reason + L"): " + folder;
  return FolderPreparation::kReady;
}

bool PrepareFolderForJob(const InstallJob& job, Failure& failure) {
  // A relative path, or a file where a folder should be, is the copy's to refuse.
  if (!IsDriveOrUncPath(job.installDir) || HasFileOnTheWay(job.installDir)) return true;
  std::wstring log;
  const FolderPreparation prepared =
      PrepareInstallFolder(job.installDir, IsRecordedInstallFolder(job.config.regKey, job.installDir), log);
  if (job.log) LogLine(*job.log, log);
  if (prepared == FolderPreparation::kReady) return true;
  // A refusal and a failed protection map to separate failure reasons; the folder travels with the
  // failure.
  failure = FailureAt(prepared == FolderPreparation::kRefused ? FailureReason::kFolderOthersCanChange
                                                               : FailureReason::kFolderNotProtected,
                      job.installDir);
  return false;
}

bool IsExistingFolderAcceptable(const InstallerConfig& config, const std::wstring& folder, std::wstring& log) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  // A missing folder or a file is not judged here; later steps create the folder or refuse the
  // file.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return true;
  FolderAccessFacts facts;
  if (!ReadFolderAccess(folder, facts, log)) return true;  // the worker fails on it with the system's text
  facts.productFolder = IsRecordedInstallFolder(config.regKey, folder);
  const FolderAccessDecision decision = DecideFolderAccess(facts);
  // kProtect passes, since PrepareFolderForJob protects the folder in place before the first
  // write.
  if (decision.verdict != FolderAccessVerdict::kRefuse) return true;
  log = L"Refused the install folder " + folder + L": it is not empty and " + decision.reason;
  return false;
}

}  // namespace tarvendo
