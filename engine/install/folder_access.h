#pragma once
// Who can change the install folder. The uninstaller runs elevated from there, so its
// files and list must sit where only administrators can write. The decision is a pure
// function of the folder's owner and access list (SDDL); the calls around it read a
// folder's list, create a folder with the protected list, and protect one in place.
#include <string>

#include "app/failure.h"
#include "engine/install/install_job.h"

namespace tarvendo {

// SYSTEM and Administrators full control, Users read and execute, owner Administrators;
// not inherited from the parent, inherited by everything inside.
inline constexpr wchar_t kProtectedFolderSddl[] =
    L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

enum class FolderAccessVerdict {
  kAccept,   // only SYSTEM, Administrators, TrustedInstaller or the installing account can change it
  kProtect,  // others can change it, but it is empty or the product's own: protect it in place
  kRefuse,   // others can change it and it holds what is not ours
};

struct FolderAccessFacts {
  bool hasAccessList = true;      // false on FAT and exFAT: nothing to decide
  std::wstring ownerSid;          // "S-1-5-32-544"
  std::wstring sddl;              // the folder's descriptor as SDDL (its DACL at least)
  std::wstring installingUserSid; // the account that runs the installer
  bool empty = false;
  bool productFolder = false;     // this product's installed folder (an update)
};

struct FolderAccessDecision {
  FolderAccessVerdict verdict = FolderAccessVerdict::kRefuse;
  std::wstring reason;  // English, for the log: who else can change the folder
};

// Pure: an existing folder is accepted when its owner and every entry that grants write,
// delete, WRITE_DAC or WRITE_OWNER (on the folder or inherited by what is inside) belong
// to SYSTEM, Administrators, TrustedInstaller or the installing account; inherit-only
// CREATOR OWNER and CREATOR GROUP entries pass. Deny entries are not counted on.
FolderAccessDecision DecideFolderAccess(const FolderAccessFacts& facts);

// The facts of an existing folder, read from the system. False with `error` when its
// security cannot be read.
bool ReadFolderAccess(const std::wstring& folder, FolderAccessFacts& facts, std::wstring& error);

// Creates `folder` and any missing parent with the protected list.
bool CreateProtectedFolder(const std::wstring& folder, std::wstring& error);
// Replaces an existing folder's owner and list by the protected ones.
bool ProtectFolderInPlace(const std::wstring& folder, std::wstring& error);

enum class FolderPreparation { kReady, kRefused, kFailed };

// Before anything is written: creates the folder protected, or judges and protects an
// existing one. `log` receives what was decided, in English.
FolderPreparation PrepareInstallFolder(const std::wstring& folder, bool productFolder, std::wstring& log);

// The worker's step before its first write into the install folder. False with the
// failure (a refused folder, or one that could not be protected); the log says why.
bool PrepareFolderForJob(const InstallJob& job, Failure& failure);

// For a folder named on the command line, before any work: false (with the English
// reason in `log`) when it exists and would be refused.
bool IsExistingFolderAcceptable(const InstallerConfig& config, const std::wstring& folder, std::wstring& log);

}  // namespace tarvendo
