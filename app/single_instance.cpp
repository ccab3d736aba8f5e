#include "app/single_instance.h"

#include <cwctype>

namespace tarvendo {
namespace {
constexpr wchar_t kMutexPrefix[] = L"Global\\TarvendoInstaller.";
// Kernel object names end at MAX_PATH characters.
constexpr size_t kMaxProductChars = MAX_PATH - sizeof(kMutexPrefix) / sizeof(wchar_t) - 1;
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

void ClaimInstance(InstanceGuard& guard, const InstallerConfig& config) {
  guard.mutex.reset(CreateMutexW(nullptr, FALSE, InstanceMutexName(config).c_str()));
  // A mutex we could not create at all must not stop an installation.
  guard.first = !guard.mutex || GetLastError() != ERROR_ALREADY_EXISTS;
}

}  // namespace tarvendo
