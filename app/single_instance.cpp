#include "app/single_instance.h"

#include <aclapi.h>
#include <sddl.h>

#include <cwctype>

#include "app/sddl_text.h"

namespace tarvendo {
namespace {
constexpr wchar_t kMutexPrefix[] = L"Global\\TarvendoInstaller.";
// Kernel object names end at MAX_PATH characters.
constexpr size_t kMaxProductChars = MAX_PATH - sizeof(kMutexPrefix) / sizeof(wchar_t) - 1;
constexpr wchar_t kSystemSid[] = L"S-1-5-18";
constexpr wchar_t kAdministratorsSid[] = L"S-1-5-32-544";

bool IsAdministrativeSid(const std::wstring& sid) {
  return CompareStringOrdinal(sid.c_str(), -1, kSystemSid, -1, TRUE) == CSTR_EQUAL ||
         CompareStringOrdinal(sid.c_str(), -1, kAdministratorsSid, -1, TRUE) == CSTR_EQUAL;
}

std::wstring SidText(PSID sid) {
  UniqueLocal<wchar_t> text;
  if (!sid || !ConvertSidToStringSidW(sid, text.put())) return {};
  return text.get();
}

// The owner and descriptor of an opened object, as text.
bool DescribeObject(HANDLE object, std::wstring& ownerSid, std::wstring& sddl) {
  UniqueLocal<void> descriptor;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                      nullptr, &dacl, nullptr, descriptor.put()) != ERROR_SUCCESS) {
    return false;
  }
  ownerSid = SidText(owner);
  UniqueLocal<wchar_t> text;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.get(), SDDL_REVISION_1,
                                                            DACL_SECURITY_INFORMATION, text.put(), nullptr)) {
    return false;
  }
  sddl = text.get();
  return true;
}

}  // namespace

std::wstring InstanceMutexName(const InstallerConfig& config) {
  std::wstring product = !config.regKey.empty() ? config.regKey : config.appName;
  if (product.size() > kMaxProductChars) product.resize(kMaxProductChars);
  // Registry keys ignore letter case, so "Acme\App" and "acme\app" are one product.
  for (wchar_t& c : product) {
    c = c == L'\\' ? L'_' : static_cast<wchar_t>(std::towlower(c));
  }
  // A downloading stub runs the product's own setup, which may be a Tarvendo installer
  // for the same product: the two kinds must not shut each other out.
  return kMutexPrefix + std::wstring(config.stubMode ? L"stub." : L"") + product;
}

bool IsTrustedInstanceObject(const std::wstring& ownerSid, const std::wstring& sddl) {
  if (!IsAdministrativeSid(ownerSid) || SddlHasNoAccessList(sddl)) return false;
  UniqueLocal<void> descriptor;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, descriptor.put(),
                                                            nullptr) ||
      !GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted) || !present || !dacl) {
    return false;  // no list at all lets everyone in
  }
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) return false;
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    if (allowed->Mask != 0 && !IsAdministrativeSid(SidText(const_cast<DWORD*>(&allowed->SidStart)))) return false;
  }
  return true;
}

void ClaimInstance(InstanceGuard& guard, const InstallerConfig& config) {
  guard = {};
  UniqueLocal<void> descriptor;
  ConvertStringSecurityDescriptorToSecurityDescriptorW(kInstanceObjectSddl, SDDL_REVISION_1, descriptor.put(),
                                                       nullptr);
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor.get(), FALSE};
  guard.mutex.reset(CreateMutexW(descriptor ? &attributes : nullptr, FALSE, InstanceMutexName(config).c_str()));
  const DWORD error = GetLastError();
  if (!guard.mutex) {
    // Made by someone who keeps us out: not an installer of ours. A mutex we could not
    // create at all must not stop an installation either.
    guard.first = true;
    guard.squatted = error == ERROR_ACCESS_DENIED;
    return;
  }
  if (error != ERROR_ALREADY_EXISTS) {
    guard.first = true;
    return;
  }
  std::wstring owner;
  std::wstring sddl;
  if (DescribeObject(guard.mutex.get(), owner, sddl) && IsTrustedInstanceObject(owner, sddl)) return;  // taken
  guard.mutex.reset();
  guard.first = true;
  guard.squatted = true;
}

}  // namespace tarvendo
