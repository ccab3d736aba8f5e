// The single-instance object: trusted only when SYSTEM or Administrators made it so.
#include "app/single_instance.h"

#include <gtest/gtest.h>
#include <sddl.h>

using namespace tarvendo;

namespace {

// A descriptor is trusted only when its owner is Administrators (S-1-5-32-544) or SYSTEM
// (S-1-5-18) and every allow entry grants only to SY or BA. A deny entry does not spoil it. A user
// owner, an allow entry for Everyone, a missing list, unparsable SDDL or an empty owner all make
// it untrusted.
TEST(InstanceObject, TrustedOnlyWithAnAdministrativeOwnerAndList) {
  struct Case {
    const char* name;
    const wchar_t* owner;
    const wchar_t* sddl;
    bool trusted;
  };
  const Case cases[] = {
      {"ours", L"S-1-5-32-544", L"D:P(A;;GA;;;SY)(A;;GA;;;BA)", true},
      {"ours, owned by SYSTEM", L"S-1-5-18", L"D:(A;;0x1f0001;;;SY)(A;;0x1f0001;;;BA)", true},
      {"a deny entry only takes away", L"S-1-5-32-544", L"D:(D;;GA;;;WD)(A;;GA;;;BA)", true},
      {"a user's own default list", L"S-1-5-21-1-2-3-1001",
       L"D:(A;;GA;;;S-1-5-21-1-2-3-1001)(A;;GA;;;SY)(A;;GA;;;BA)", false},
      {"administrators' owner, everyone may open", L"S-1-5-32-544", L"D:(A;;GA;;;SY)(A;;0x100000;;;WD)", false},
      {"no list at all", L"S-1-5-32-544", L"D:NO_ACCESS_CONTROL", false},
      {"unreadable", L"S-1-5-32-544", L"D:(nonsense)", false},
      {"no owner", L"", L"D:(A;;GA;;;BA)", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsTrustedInstanceObject(c.owner, c.sddl), c.trusted) << c.name;
}

// Builds a config whose regKey has two parts under TarvendoTests, with the given name as the
// second part.
InstallerConfig Product(const wchar_t* name) {
  InstallerConfig config;
  config.appName = name;
  config.regKey = std::wstring(L"TarvendoTests\\") + name;
  return config;
}

// The first claim on a product becomes first. A second claim on the same product is neither first
// nor squatted, which is the case where an installer waits.
TEST(InstanceObject, ASecondInstallerWaitsAndASquattedNameIsNotTrusted) {
  const InstallerConfig product = Product(L"InstanceTaken");
  InstanceGuard first;
  ClaimInstance(first, product);
  EXPECT_TRUE(first.first);
  EXPECT_FALSE(first.squatted);
  InstanceGuard second;
  ClaimInstance(second, product);
  EXPECT_FALSE(second.first);
  EXPECT_FALSE(second.squatted);

  // Someone made the name first, open to everyone: the installer goes on, without the guarantee.
  const InstallerConfig squattedProduct = Product(L"InstanceSquatted");
  // Creates the mutex ahead of ClaimInstance under the product's instance name, with a list that
  // grants Everyone full access. ClaimInstance then reports first and squatted and keeps no mutex
  // handle.
  PSECURITY_DESCRIPTOR open = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;GA;;;WD)", SDDL_REVISION_1, &open, nullptr));
  UniqueLocal<void> openHolder(open);
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), open, FALSE};
  UniqueHandle squatter(CreateMutexW(&attributes, FALSE, InstanceMutexName(squattedProduct).c_str()));
  ASSERT_TRUE(squatter);
  InstanceGuard claimed;
  ClaimInstance(claimed, squattedProduct);
  EXPECT_TRUE(claimed.first);
  EXPECT_TRUE(claimed.squatted);
  EXPECT_FALSE(claimed.mutex);
}

}  // namespace
