// The copy the installer writes of itself as uninstall.exe: resources dropped and added,
// everything else intact, and the result still a program Windows loads and runs.
#include <windows.h>
#include <imagehlp.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "app/settings_format.h"
#include "app/text.h"
#include "engine/uninstall/image_copy.h"
#include "tests/engine/engine_support.h"

using namespace tarvendo;
using enginetest::TestArea;

namespace {

constexpr DWORD kProbeRunTimeoutMs = 60000;

std::wstring ExeDir() {
  wchar_t buffer[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  std::wstring path = buffer;
  return path.substr(0, path.find_last_of(L'\\'));
}

std::wstring ProbePath() { return testsupport::WindowsPathOfUnix(TARVENDO_RESOURCE_PROBE_UNIX); }

std::string NameText(LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
  return WideToUtf8(name);
}

// (type, name, language) -> bytes, as the Windows resource API sees a file.
using Listing = std::map<std::tuple<std::string, std::string, WORD>, std::string>;

Listing ListResources(const std::wstring& path) {
  Listing listing;
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  EXPECT_NE(module, nullptr) << WideToUtf8(path);
  if (!module) return listing;
  struct Walk {
    static BOOL CALLBACK Language(HMODULE m, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR out) {
      HRSRC found = FindResourceExW(m, type, name, language);
      const char* data = static_cast<const char*>(LockResource(LoadResource(m, found)));
      (*reinterpret_cast<Listing*>(out))[{NameText(type), NameText(name), language}] =
          std::string(data, SizeofResource(m, found));
      return TRUE;
    }
    static BOOL CALLBACK Name(HMODULE m, LPCWSTR type, LPWSTR name, LONG_PTR out) {
      return EnumResourceLanguagesW(m, type, name, Language, out);
    }
    static BOOL CALLBACK Type(HMODULE m, LPWSTR type, LONG_PTR out) { return EnumResourceNamesW(m, type, Name, out); }
  };
  EnumResourceTypesW(module, Walk::Type, reinterpret_cast<LONG_PTR>(&listing));
  FreeLibrary(module);
  return listing;
}

void EraseRcData(Listing& listing, int id) {
  std::erase_if(listing, [&](const auto& item) {
    return std::get<0>(item.first) == "#10" && std::get<1>(item.first) == "#" + std::to_string(id);
  });
}

// The checksum in the header against the one the system's own routine computes.
void ExpectChecksumRight(const std::wstring& path) {
  DWORD stored = 0;
  DWORD computed = 0;
  ASSERT_EQ(MapFileAndCheckSumW(path.c_str(), &stored, &computed), CHECKSUM_SUCCESS) << WideToUtf8(path);
  EXPECT_EQ(stored, computed) << WideToUtf8(path);
  EXPECT_NE(stored, 0u);
}

DWORD RunQuietly(const std::wstring& program) {
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup = {sizeof(startup)};
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = nul;
  startup.hStdError = nul;
  PROCESS_INFORMATION process = {};
  std::wstring line = L"\"" + program + L"\"";
  const BOOL started =
      CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  CloseHandle(nul);
  if (!started) return 0xFFFFFFFF;
  DWORD code = 0xFFFFFFFE;
  if (WaitForSingleObject(process.hProcess, kProbeRunTimeoutMs) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &code);
  } else {
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return code;
}

}  // namespace

// Each source layout the installer meets: a program as the linker wrote it (relocations
// behind the resources) and one whose resources were rebuilt already (resources last, as
// the packer and this copy leave them).
TEST(ImageCopy, DropsAndAddsRcDataAndKeepsEverythingElse) {
  TestArea area;
  const std::wstring payloadModule = ExeDir() + L"\\mod_good.dll";
  const std::wstring rebuilt = area.Path(L"rebuilt.dll");
  const std::string big(300000, 'p');
  std::wstring error;
  // A second generation: an extra large resource in front of the payload, a replaced one.
  ASSERT_TRUE(CopyImageWithRcData(payloadModule, rebuilt, {}, {{150, big}, {1, "renamed module"}}, error))
      << WideToUtf8(error);

  struct Case {
    const char* name;
    std::wstring source;
    bool runnable;
  };
  const Case cases[] = {
      {"module as linked", payloadModule, false},
      {"module rebuilt before", rebuilt, false},
      {"program with named resources", ProbePath(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring copy = area.Path(c.runnable ? L"copy.exe" : L"copy.dll");
    error.clear();
    ASSERT_TRUE(CopyImageWithRcData(c.source, copy,
                                    {kPayloadResourceId, kExtractorResourceId, kExtractorDllResourceId, 999},
                                    {{kUninstallerMarkerId, "1"}}, error))
        << WideToUtf8(error);

    Listing expected = ListResources(c.source);
    ASSERT_FALSE(expected.empty());
    for (int id : {kPayloadResourceId, kExtractorResourceId, kExtractorDllResourceId}) EraseRcData(expected, id);
    expected[{"#10", "#" + std::to_string(kUninstallerMarkerId), 0}] = "1";
    EXPECT_EQ(ListResources(copy), expected);
    ExpectChecksumRight(copy);
    const size_t dropped = testsupport::ReadFileBytes(c.source).size() - testsupport::ReadFileBytes(copy).size();
    if (c.source != ProbePath()) {
      EXPECT_GT(dropped, 100000u) << "the payload went along";
    }

    // The loader takes the copy as it took the original: mapped, relocated, run.
    if (c.runnable) {
      EXPECT_EQ(RunQuietly(copy), 0u);
    } else {
      // The source holds the preferred address: the copy must be relocated to load.
      HMODULE original = LoadLibraryW(c.source.c_str());
      HMODULE loaded = LoadLibraryW(copy.c_str());
      EXPECT_NE(loaded, nullptr) << GetLastError();
      EXPECT_NE(loaded, original);
      if (loaded) FreeLibrary(loaded);
      if (original) FreeLibrary(original);
    }
    DeleteFileW(copy.c_str());
  }

  // The replaced resource kept its language, the added one sits in the order the loader searches.
  Listing second = ListResources(rebuilt);
  Listing original = ListResources(payloadModule);
  EraseRcData(original, 1);
  for (const auto& [key, bytes] : original) EXPECT_EQ(second[key], bytes);
  EXPECT_EQ(second[std::make_tuple(std::string("#10"), std::string("#150"), WORD{0})], big);
  HMODULE module = LoadLibraryExW(rebuilt.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  for (int id : {1, 150, kPayloadResourceId, kExtractorResourceId}) {
    EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(id), RT_RCDATA), nullptr) << id;
  }
  FreeLibrary(module);
  ExpectChecksumRight(rebuilt);
}

TEST(ImageCopy, RefusesWhatIsNotAProgramAndReportsWriteFailures) {
  TestArea area;
  const std::string probe = testsupport::ReadFileBytes(ProbePath());
  ASSERT_GT(probe.size(), 4096u);
  struct Case {
    const char* name;
    std::string source;  // empty: the source does not exist
    std::wstring target;
  };
  const Case cases[] = {
      {"missing source", "", area.Path(L"out.exe")},
      {"text file", "hello, not a program", area.Path(L"out.exe")},
      {"cut inside the headers", probe.substr(0, 300), area.Path(L"out.exe")},
      {"cut in half", probe.substr(0, probe.size() / 2), area.Path(L"out.exe")},
      {"headers of a program and nothing else", probe.substr(0, 1024), area.Path(L"out.exe")},
      {"target in a missing folder", probe, area.Path(L"no\\such\\folder\\out.exe")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring source = area.Path(L"source.exe");
    DeleteFileW(source.c_str());
    if (!c.source.empty()) {
      ASSERT_TRUE(testsupport::WriteFileBytes(source, c.source));
    }
    std::wstring error;
    EXPECT_FALSE(CopyImageWithRcData(source, c.target, {kPayloadResourceId}, {{kUninstallerMarkerId, "1"}}, error));
    EXPECT_FALSE(error.empty());
  }
}

// A small image whose one section holds a resource tree of `names` RCDATA entries that
// all point at one data block of `blockBytes`: what the copy lays out grows with every
// name, far beyond the file's own size.
std::string CraftedImage(uint32_t names, uint32_t blockBytes, uint32_t fileAlignment = 0x200) {
  constexpr uint32_t kHeaders = 0x200;
  constexpr uint32_t kSectionRva = 0x1000;
  const uint32_t nameDir = 16 + 8;  // the names of the one type
  const uint32_t languageDirs = nameDir + 16 + 8 * names;
  const uint32_t dataEntry = languageDirs + 24 * names;
  const uint32_t block = (dataEntry + 16 + 15) / 16 * 16;
  const uint32_t sectionBytes = (block + blockBytes + 0x1FF) / 0x200 * 0x200;
  std::string image(kHeaders + sectionBytes, '\0');
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(image.data() + at, &v, 2); };
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(image.data() + at, &v, 4); };
  IMAGE_DOS_HEADER dos = {};
  dos.e_magic = IMAGE_DOS_SIGNATURE;
  dos.e_lfanew = 0x40;
  std::memcpy(image.data(), &dos, sizeof(dos));
  IMAGE_NT_HEADERS64 nt = {};
  nt.Signature = IMAGE_NT_SIGNATURE;
  nt.FileHeader.Machine = IMAGE_FILE_MACHINE_AMD64;
  nt.FileHeader.NumberOfSections = 1;
  nt.FileHeader.SizeOfOptionalHeader = sizeof(IMAGE_OPTIONAL_HEADER64);
  nt.FileHeader.Characteristics = IMAGE_FILE_EXECUTABLE_IMAGE | IMAGE_FILE_LARGE_ADDRESS_AWARE;
  IMAGE_OPTIONAL_HEADER64& optional = nt.OptionalHeader;
  optional.Magic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
  optional.FileAlignment = fileAlignment;
  optional.SectionAlignment = 0x1000;
  optional.SizeOfHeaders = kHeaders;
  optional.SizeOfImage = kSectionRva + (sectionBytes + 0xFFF) / 0x1000 * 0x1000;
  optional.NumberOfRvaAndSizes = IMAGE_NUMBEROF_DIRECTORY_ENTRIES;
  optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE] = {kSectionRva, block};
  std::memcpy(image.data() + 0x40, &nt, sizeof(nt));
  IMAGE_SECTION_HEADER section = {};
  std::memcpy(section.Name, ".rsrc", 5);
  section.Misc.VirtualSize = sectionBytes;
  section.VirtualAddress = kSectionRva;
  section.SizeOfRawData = sectionBytes;
  section.PointerToRawData = kHeaders;
  section.Characteristics = IMAGE_SCN_CNT_INITIALIZED_DATA | IMAGE_SCN_MEM_READ;
  std::memcpy(image.data() + 0x40 + sizeof(nt), &section, sizeof(section));
  const size_t base = kHeaders;
  put16(base + 14, 1);  // root: one type
  put32(base + 16, 10);  // RT_RCDATA
  put32(base + 20, 0x80000000u | nameDir);
  put16(base + nameDir + 14, static_cast<uint16_t>(names));
  for (uint32_t i = 0; i < names; ++i) {
    const uint32_t languages = languageDirs + 24 * i;
    put32(base + nameDir + 16 + 8 * i, 1000 + i);
    put32(base + nameDir + 20 + 8 * i, 0x80000000u | languages);
    put16(base + languages + 14, 1);
    put32(base + languages + 16, 0x409);
    put32(base + languages + 20, dataEntry);  // every language at the one data entry
  }
  put32(base + dataEntry, kSectionRva + block);
  put32(base + dataEntry + 4, blockBytes);
  return image;
}

TEST(ImageCopy, CraftedSizesAreRefusedCleanly) {
  TestArea area;
  struct Case {
    const char* name;
    std::string image;
    bool copies;
  };
  const Case cases[] = {
      {"a small tree copies", CraftedImage(3, 4096), true},
      // 600 x 8 MB: past 4 GB, where sizes counted in 32 bits wrap to a small buffer.
      {"sizes that wrap in 32 bits", CraftedImage(600, 8u << 20), false},
      {"sizes past 2 GB", CraftedImage(300, 8u << 20), false},
      {"a file alignment that is no power of two", CraftedImage(3, 4096, 0x300), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring source = area.Path(L"crafted.exe");
    const std::wstring target = area.Path(L"copy.exe");
    DeleteFileW(target.c_str());
    ASSERT_TRUE(testsupport::WriteFileBytes(source, c.image));
    std::wstring error;
    EXPECT_EQ(CopyImageWithRcData(source, target, {1000}, {{kUninstallerMarkerId, "1"}}, error), c.copies)
        << testing::PrintToString(error);
    EXPECT_EQ(error.empty(), c.copies);
  }
}

TEST(ImageCopy, ChecksumMatchesTheSystemsOwn) {
  TestArea area;
  // Odd and even lengths, and words whose sum carries.
  const std::string probe = testsupport::ReadFileBytes(ProbePath());
  for (size_t cut : {size_t{0}, size_t{1}}) {
    std::string bytes = probe.substr(0, probe.size() - cut);
    const std::wstring path = area.Path(L"sum.exe");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, bytes));
    DWORD stored = 0;
    DWORD computed = 0;
    ASSERT_EQ(MapFileAndCheckSumW(path.c_str(), &stored, &computed), CHECKSUM_SUCCESS);
    // The system leaves out the stored checksum; ours expects that field zeroed.
    const uint32_t ntOffset = *reinterpret_cast<const uint32_t*>(bytes.data() + 0x3C);
    std::memset(bytes.data() + ntOffset + 24 + 64, 0, 4);
    EXPECT_EQ(ImageChecksum(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), computed) << cut;
  }
  const std::string carries(4096, '\xFF');
  EXPECT_EQ(ImageChecksum(reinterpret_cast<const uint8_t*>(carries.data()), carries.size()), 0xFFFFu + 4096u);
}
