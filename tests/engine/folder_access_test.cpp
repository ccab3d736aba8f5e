// Who can change the install folder: the decision on real-world access lists, and under
// Wine the lists it builds from Unix mode bits (chmod 777 makes a folder everyone can change).
#include <gtest/gtest.h>

#include <string>

#include "engine/install/folder_access.h"
#include "tests/engine/engine_support.h"
#include "tests/support/unix_tools.h"

using namespace tarvendo;
using namespace enginetest;

namespace {

// Fixed SID strings used as owners and trustees in the cases below; kMe and kOtherUser differ only
// in the last component, so a case can tell one user's folder from another's.
constexpr wchar_t kMe[] = L"S-1-5-21-1004336348-1177238915-682003330-1001";
constexpr wchar_t kOtherUser[] = L"S-1-5-21-1004336348-1177238915-682003330-1002";
constexpr wchar_t kWineUser[] = L"S-1-5-21-0-0-0-1000";
constexpr wchar_t kTrustedInstaller[] = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// Renders a wide string through gtest's printer, quoted and escaped, for failure messages.
std::string Narrow(const std::wstring& text) { return testing::PrintToString(text); }

// Each case feeds owner, SDDL, installing user, emptiness and the product-folder flag to
// DecideFolderAccess and expects one of three verdicts: accept, refuse or protect.
TEST(FolderAccess, DecisionOnRealWorldLists) {
  const std::wstring ti = kTrustedInstaller;
  const std::wstring me = kMe;
  const std::wstring wine = kWineUser;
  struct Case {
    const char* name;
    std::wstring owner;
    std::wstring sddl;
    std::wstring installingUser;
    bool empty;
    bool productFolder;
    FolderAccessVerdict verdict;
  };
  using V = FolderAccessVerdict;
  // Lists shaped like those of real folders, with the SID constants spliced in so owners and
  // trustees line up with each case.
  const std::wstring programFiles =
      L"D:PAI(A;;FA;;;" + ti + L")(A;CIIO;GA;;;" + ti + L")(A;;0x1301bf;;;SY)(A;OICIIO;GA;;;SY)(A;;0x1301bf;;;BA)"
      L"(A;OICIIO;GA;;;BA)(A;;0x1200a9;;;BU)(A;OICIIO;GXGR;;;BU)(A;OICIIO;GA;;;CO)(A;;0x1200a9;;;AC)"
      L"(A;OICIIO;GXGR;;;AC)(A;;0x1200a9;;;S-1-15-2-2)(A;OICIIO;GXGR;;;S-1-15-2-2)";
  const std::wstring userProfile = L"D:(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;FA;;;" + me + L")";
  // A folder made below D:\ inherits "Authenticated Users: Modify" from the volume's root.
  const std::wstring driveDefaults =
      L"D:(A;ID;FA;;;BA)(A;OICIIOID;GA;;;BA)(A;ID;FA;;;SY)(A;OICIIOID;GA;;;SY)(A;ID;0x1301bf;;;AU)"
      L"(A;OICIIOID;SDGXGWGR;;;AU)(A;ID;0x1200a9;;;BU)(A;OICIIOID;GXGR;;;BU)";
  const std::wstring wineDefault = L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;" + wine + L")(A;OICI;0x1200a9;;;WD)";
  const std::wstring wineWorldWritable = L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;" + wine + L")(A;OICI;0x1301ff;;;WD)";
  // The driveDefaults rows show one list refused while the folder holds files but protected when
  // it is empty or is the product's own folder; a deny entry neither causes a refusal nor cancels
  // a write grant to Users.
  const Case cases[] = {
      {"Program Files", ti, programFiles, me, false, false, V::kAccept},
      {"the protected list", L"S-1-5-32-544", std::wstring(kProtectedFolderSddl), me, false, false, V::kAccept},
      {"a user's own folder, that user installs", me, userProfile, me, false, false, V::kAccept},
      {"a user's own folder, another administrator installs", me, userProfile, kOtherUser, false, false,
       V::kRefuse},
      {"D:\\ defaults, not empty", L"S-1-5-32-544", driveDefaults, me, false, false, V::kRefuse},
      {"D:\\ defaults, empty", L"S-1-5-32-544", driveDefaults, me, true, false, V::kProtect},
      {"D:\\ defaults, the product's own folder", L"S-1-5-32-544", driveDefaults, me, false, true, V::kProtect},
      {"a deny entry besides administrators", L"S-1-5-32-544",
       L"D:P(D;OICI;FA;;;AN)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", me, false, false, V::kAccept},
      {"a deny entry does not make a write grant safe", L"S-1-5-32-544",
       L"D:P(D;OICI;FW;;;BU)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)", me, false, false, V::kRefuse},
      {"Users may only add subfolders", L"S-1-5-32-544", L"D:P(A;OICI;FA;;;BA)(A;CI;0x4;;;BU)", me, false, false,
       V::kRefuse},
      {"Users may change the list", L"S-1-5-32-544", L"D:P(A;OICI;FA;;;BA)(A;;WD;;;BU)", me, false, false,
       V::kRefuse},
      {"inherit-only write for Users reaches every file", L"S-1-5-32-544",
       L"D:P(A;OICI;FA;;;BA)(A;OICIIO;GW;;;BU)", me, false, false, V::kRefuse},
      {"CREATOR OWNER on the folder itself", L"S-1-5-32-544", L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;CO)", me, false,
       false, V::kRefuse},
      {"no access list at all", L"S-1-5-32-544", L"D:NO_ACCESS_CONTROL", me, false, false, V::kRefuse},
      {"owned by another user", kOtherUser, L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", me, false, false, V::kRefuse},
      {"Wine: a folder of the Wine user", wine, wineDefault, wine, false, false, V::kAccept},
      {"Wine: world-writable, not empty", wine, wineWorldWritable, wine, false, false, V::kRefuse},
      {"Wine: world-writable, empty", wine, wineWorldWritable, wine, true, false, V::kProtect},
      {"Wine: what a protected list turns into", wine, L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;" + wine + L")", wine,
       false, false, V::kAccept},
  };
  for (const Case& c : cases) {
    FolderAccessFacts facts;
    facts.ownerSid = c.owner;
    facts.sddl = c.sddl;
    facts.installingUserSid = c.installingUser;
    facts.empty = c.empty;
    facts.productFolder = c.productFolder;
    const FolderAccessDecision decision = DecideFolderAccess(facts);
    EXPECT_EQ(decision.verdict, c.verdict) << c.name << ": " << Narrow(decision.reason);
    // Any refusal or protection must carry a non-empty reason.
    if (c.verdict != V::kAccept) EXPECT_FALSE(decision.reason.empty()) << c.name;
  }
  // FAT and exFAT keep no lists: the installation goes on.
  FolderAccessFacts fat;
  // Only hasAccessList is set, so every other fact stays at its default.
  fat.hasAccessList = false;
  EXPECT_EQ(DecideFolderAccess(fat).verdict, V::kAccept);
}

// Owner SID and SDDL of a folder for failure messages, or the read error when its access cannot be
// read.
std::wstring DescribeFolder(const std::wstring& folder) {
  FolderAccessFacts facts;
  std::wstring error;
  if (!ReadFolderAccess(folder, facts, error)) return L"unreadable: " + error;
  return facts.ownerSid + L" " + facts.sddl;
}

TEST(FolderAccess, UnderWineModeBitsDecide) {
  TestArea area;
  const std::wstring busy = area.Path(L"shared");
  const std::wstring empty = area.Path(L"shared_empty");
  const std::wstring created = area.Path(L"new\\parent\\App");
  ASSERT_TRUE(CreateDirectoryW(busy.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(empty.c_str(), nullptr));
  // busy gets a foreign file before both folders are opened to everyone, so the two differ only in
  // emptiness.
  WriteTextFile(busy + L"\\someone_elses.exe", "bytes");
  ASSERT_TRUE(testsupport::SetUnixMode(busy, "777"));
  ASSERT_TRUE(testsupport::SetUnixMode(empty, "777"));

  // A non-empty world-writable folder: refused, nothing written.
  std::wstring log;
  EXPECT_EQ(PrepareInstallFolder(busy, false, log), FolderPreparation::kRefused) << Narrow(log);
  EXPECT_NE(log.find(L"can be changed by S-1-1-0"), std::wstring::npos) << Narrow(log);
  // Refusal leaves the folder exactly as it was: still only the one foreign file.
  EXPECT_EQ(ListFolder(busy), std::vector<std::wstring>{L"someone_elses.exe"});

  // An empty one is protected in place: what Wine now reports keeps no write for others.
  EXPECT_EQ(PrepareInstallFolder(empty, false, log), FolderPreparation::kReady) << Narrow(log);
  EXPECT_NE(log.find(L"Protected"), std::wstring::npos) << Narrow(log);
  // Re-reading the list and judging it as non-empty checks the rewritten list itself, not the
  // leniency shown to empty folders.
  FolderAccessFacts protectedFacts;
  ASSERT_TRUE(ReadFolderAccess(empty, protectedFacts, log));
  protectedFacts.empty = false;  // judged as if it held files already
  EXPECT_EQ(DecideFolderAccess(protectedFacts).verdict, FolderAccessVerdict::kAccept)
      << Narrow(DescribeFolder(empty));

  // A folder the installer creates (and its missing parents) is not writable by others.
  EXPECT_EQ(PrepareInstallFolder(created, false, log), FolderPreparation::kReady) << Narrow(log);
  // The created folder and both parents it needed are checked, each judged as if it held files.
  for (const std::wstring& folder : {area.Path(L"new"), area.Path(L"new\\parent"), created}) {
    const std::wstring described = DescribeFolder(folder);
    FolderAccessFacts facts;
    ASSERT_TRUE(ReadFolderAccess(folder, facts, log));
    facts.empty = false;
    EXPECT_EQ(DecideFolderAccess(facts).verdict, FolderAccessVerdict::kAccept) << Narrow(described);
  }
  // What the system reported before anything was changed is decided the same way again.
  EXPECT_EQ(PrepareInstallFolder(busy, false, log), FolderPreparation::kRefused);
}

}  // namespace
