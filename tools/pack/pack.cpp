#include "pack.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>

#include "file_io.h"
#include "pe_image.h"
#include "picture_fit.h"
#include "pictures.h"
#include "settings.h"
#include "sha256.h"
#include "app/settings_format.h"
#include "signing.h"
#include "staging.h"
#include "version_info.h"

#ifdef _WIN32
#include <process.h>
#define TARVENDO_GETPID _getpid
#else
#include <unistd.h>
#define TARVENDO_GETPID getpid
#endif

namespace tarvendo::pack {
namespace {

namespace fs = std::filesystem;

constexpr const char* kExtractorDllName = "7z.dll";  // the console 7-Zip loads it from its own folder
constexpr uint32_t kSecurityDirectory = 4;  // the PE data directory of an Authenticode signature
constexpr uint64_t kMaxSmallFile = 64ull << 20;  // settings, pictures, icons
constexpr uint8_t k7zSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};

constexpr const char* kStubName = "tarvendo.exe";  // the default stub sits beside the tool

struct Run {
  const PackOptions& options;
  std::vector<Finding> findings;

  void Add(const fs::path& file, Severity severity, const std::string& message) {
    findings.push_back({PathText(file), severity, message});
  }
  void Error(const fs::path& file, const std::string& message) { Add(file, Severity::Error, message); }

  // Prints the findings so far; true when one of them is an error.
  bool Report() {
    bool errors = false;
    for (Finding& f : findings) {
      if (options.strict && f.severity == Severity::Warning) f.severity = Severity::Error;
      errors = errors || f.severity == Severity::Error;
      std::fprintf(stderr, "%s\n", FormatFinding(f).c_str());
    }
    findings.clear();
    return errors;
  }
};

// Everything the first phase reads and checks.
struct Inputs {
  SettingsFile settings;
  fs::path stubPath;
  PeImage stub;
  std::vector<IconImage> logoImages, iconImages;
  std::vector<FittedPicture> backgrounds;  // as they go into the installer, in the given order
  Bytes logoBytes;
  bool payloadIsFolder = false;
  uint64_t unpackedBytes = 0;  // the payload's files once unpacked; 0 when not known
  fs::path extractor;
  fs::path extractorDll;  // the extractor's codec library, when it needs one
  std::optional<long long> sourceDateEpoch;  // SOURCE_DATE_EPOCH: reproducible archive and signature
};

bool ReadSmallFile(const fs::path& path, Bytes& bytes, std::string& error) {
  File file;
  uint64_t size = 0;
  if (!file.OpenRead(path, error)) return false;
  if (!file.Size(size)) {
    error = "cannot read " + PathText(path);
    return false;
  }
  if (size > kMaxSmallFile) {
    error = PathText(path) + " is larger than 64 MB";
    return false;
  }
  bytes.resize(size);
  if (size && !file.ReadAt(0, bytes.data(), size)) {
    error = "cannot read " + PathText(path);
    return false;
  }
  return true;
}

bool ReadSource(const ByteSource& source, Bytes& bytes) {
  if (source.file.empty()) {
    bytes = source.bytes;
    return true;
  }
  if (source.length > kMaxSmallFile) return false;
  File file;
  std::string error;
  bytes.resize(source.length);
  return file.OpenRead(source.file, error) && (source.length == 0 || file.ReadAt(source.offset, bytes.data(), bytes.size()));
}

uint64_t FileSizeOr0(const fs::path& path) {
  std::error_code ec;
  uint64_t size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

std::string Megabytes(uint64_t bytes) { return std::to_string((bytes + (1 << 19)) >> 20) + " MB"; }

bool IsSevenZipFile(const fs::path& path) {
  File file;
  std::string error;
  uint8_t head[6];
  return file.OpenRead(path, error) && file.ReadAt(0, head, 6) && std::memcmp(head, k7zSignature, 6) == 0;
}

bool IsExecutableFile(const fs::path& path) {
  File file;
  std::string error;
  uint8_t head[2];
  return file.OpenRead(path, error) && file.ReadAt(0, head, 2) && head[0] == 'M' && head[1] == 'Z';
}

std::string LowerText(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Windows finds files without regard to letter case, so the check does too.
bool FolderHoldsFile(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  const std::string wanted = LowerText(name);
  for (const auto& item : fs::directory_iterator(folder, ec)) {
    if (LowerText(PathText(item.path().filename())) == wanted && item.is_regular_file(ec)) return true;
  }
  return false;
}

// What the files of a folder take once unpacked, all levels down.
uint64_t FolderBytes(const fs::path& folder) {
  std::error_code ec;
  uint64_t total = 0;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) total += FileSizeOr0(it->path());
  }
  return total;
}

bool FolderIsEmpty(const fs::path& folder) {
  std::error_code ec;
  return fs::directory_iterator(folder, ec) == fs::directory_iterator();
}

fs::path ToolDir() { return ExecutablePath().parent_path(); }

bool Exists(const fs::path& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

// The Windows console 7-Zip that installers carry by default: 7z.exe (with its 7z.dll)
// or a one-file 7za.exe beside the tool, else the one of the source checkout.
fs::path DefaultExtractor() {
  if (const char* env = std::getenv("TARVENDO_7ZA_EXE"); env && Exists(PathFromUtf8(env))) return PathFromUtf8(env);
  if (Exists(ToolDir() / "7z.exe") && Exists(ToolDir() / kExtractorDllName)) return ToolDir() / "7z.exe";
  if (Exists(ToolDir() / "7za.exe")) return ToolDir() / "7za.exe";
#ifdef TARVENDO_SOURCE_EXTRACTOR_EXE
  if (Exists(TARVENDO_SOURCE_EXTRACTOR_EXE)) return fs::path(TARVENDO_SOURCE_EXTRACTOR_EXE);
#endif
  return {};
}

// The codec library that a 7z.exe needs beside it; none for a one-file 7za.exe.
fs::path ExtractorLibrary(const fs::path& extractor) {
  const fs::path dll = extractor.parent_path() / kExtractorDllName;
  return Exists(dll) ? dll : fs::path();
}

// A 7-Zip that runs here, to build the payload archive.
fs::path HostSevenZip() {
  if (const char* env = std::getenv("TARVENDO_7ZIP"); env && Exists(PathFromUtf8(env))) return PathFromUtf8(env);
#ifdef _WIN32
  for (const char* name : {"7za.exe", "7z.exe"}) {
    if (Exists(ToolDir() / name)) return ToolDir() / name;
  }
#ifdef TARVENDO_SOURCE_7ZA_EXE
  if (Exists(TARVENDO_SOURCE_7ZA_EXE)) return fs::path(TARVENDO_SOURCE_7ZA_EXE);
#endif
  for (const char* name : {"7z", "7za"}) {
    if (fs::path found = FindOnPath(name); !found.empty()) return found;
  }
#else
  for (const char* name : {"7zz", "7z", "7za"}) {
    if (fs::path found = FindOnPath(name); !found.empty()) return found;
  }
#ifdef TARVENDO_SOURCE_7ZA_HOST
  if (Exists(TARVENDO_SOURCE_7ZA_HOST)) return fs::path(TARVENDO_SOURCE_7ZA_HOST);
#endif
#endif
  return {};
}

fs::path TempBeside(const fs::path& output, const std::string& suffix) {
  std::string name = ".";
  name += PathText(output.filename());
  name += ".pack-";
  name += std::to_string(TARVENDO_GETPID());
  name += suffix;
  return output.parent_path() / PathFromUtf8(name);
}

void RemoveQuietly(const fs::path& path) {
  std::error_code ec;
  if (!path.empty()) fs::remove(path, ec);
}

// The lowest RT_ICON ids not yet taken.
std::vector<uint16_t> FreeIconIds(const ResourceList& list, size_t count) {
  std::vector<uint16_t> ids;
  for (uint32_t id = 1; ids.size() < count && id < 0xFFFF; ++id) {
    bool taken = std::any_of(list.begin(), list.end(), [&](const ResourceEntry& e) {
      return e.type == IdName(kRtIcon) && e.name == IdName(id);
    });
    if (!taken) ids.push_back(static_cast<uint16_t>(id));
  }
  return ids;
}

// Replaces icon group `groupId` and the RT_ICON images it alone uses.
void ReplaceIconGroup(ResourceList& list, uint32_t groupId, const std::vector<IconImage>& images) {
  uint16_t language = 0;
  if (const ResourceEntry* old = FindResource(list, kRtGroupIcon, groupId)) {
    Bytes group;
    std::vector<uint16_t> oldIds;
    if (ReadSource(old->data, group)) oldIds = IconGroupIds(group);
    language = RemoveResource(list, kRtGroupIcon, groupId);
    std::vector<uint16_t> stillUsed;
    for (const ResourceEntry& e : list) {
      if (!(e.type == IdName(kRtGroupIcon))) continue;
      Bytes other;
      if (ReadSource(e.data, other)) {
        for (uint16_t id : IconGroupIds(other)) stillUsed.push_back(id);
      }
    }
    for (uint16_t id : oldIds) {
      if (std::find(stillUsed.begin(), stillUsed.end(), id) == stillUsed.end()) RemoveResource(list, kRtIcon, id);
    }
  }
  std::vector<uint16_t> ids = FreeIconIds(list, images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    list.push_back({IdName(kRtIcon), IdName(ids[i]), language, 0, FromBytes(images[i].data)});
  }
  list.push_back({IdName(kRtGroupIcon), IdName(groupId), language, 0, FromBytes(BuildIconGroup(images, ids))});
}

void SetRcData(ResourceList& list, uint32_t id, ByteSource data) {
  uint16_t language = RemoveResource(list, kRtRcData, id);
  list.push_back({IdName(kRtRcData), IdName(id), language, 0, std::move(data)});
}

bool LoadIcon(Run& run, const fs::path& path, std::vector<IconImage>& images) {
  Bytes bytes;
  std::string error;
  if (!ReadSmallFile(path, bytes, error)) {
    run.Error(path, error);
    return false;
  }
  if (!ParseIcoFile(bytes, images, error)) {
    run.Error(path, error);
    return false;
  }
  return true;
}

// Builds a 7z archive of everything inside `folder`, showing 7-Zip's progress.
// With `epoch` the archive is built from a staged copy `stage` whose times and
// permissions are fixed, so that equal contents give equal bytes.
bool BuildArchive(const fs::path& folder, const fs::path& archive, const std::optional<long long>& epoch,
                  const fs::path& stage, std::string& error) {
  const fs::path sevenZip = HostSevenZip();
  if (sevenZip.empty()) {
    error = "no 7-Zip found to build the payload archive (install 7zz, or set TARVENDO_7ZIP)";
    return false;
  }
  std::vector<std::string> args = {"a", "-t7z", "-mx=5", "-bsp1", "-bb0", "-y"};
  fs::path source = folder;
  if (epoch) {
    std::printf("SOURCE_DATE_EPOCH=%lld: file times in the payload archive are set to it\n", *epoch);
    DeleteFolderOnInterrupt(stage);
    if (!StageTree(folder, stage, *epoch, error)) return false;
    source = stage;
    // Only the modification time is stored, and the thread count that shapes
    // LZMA2's blocks no longer follows the machine.
    args.insert(args.end(), {"-mtm=on", "-mtc=off", "-mta=off", "-mmt=2"});
  }
  std::printf("building the payload archive with %s\n", PathText(sevenZip).c_str());
  std::fflush(stdout);
  // "folder/*" stores the folder's contents without the folder itself; 7-Zip
  // would keep a relative folder's name in the stored paths, so it gets an absolute one.
  std::error_code ec;
  const fs::path absolute = fs::absolute(source, ec);
  args.insert(args.end(), {PathText(archive), PathText((ec ? source : absolute) / "*")});
  int code = RunProgram(sevenZip, args, error);
  if (code != 0) {
    if (error.empty()) error = "7-Zip failed with exit code " + std::to_string(code);
    return false;
  }
  return true;
}

// Lists the files at the top level of a 7z archive with 7-Zip ("l -slt").
// False with `error` when 7-Zip cannot read the archive.
bool ArchiveTopLevelFiles(const fs::path& sevenZip, const fs::path& archive, std::vector<std::string>& files,
                          uint64_t& unpackedBytes, std::string& error) {
  std::error_code ec;
  const fs::path listing = fs::temp_directory_path(ec) / ("tarvendo-pack-" + std::to_string(TARVENDO_GETPID()) + ".txt");
  int code = RunProgram(sevenZip, {"l", "-slt", "-sccUTF-8", PathText(archive)}, error, listing);
  Bytes bytes;
  std::string readError;
  bool read = code == 0 && ReadSmallFile(listing, bytes, readError);
  RemoveQuietly(listing);
  if (!read) {
    if (error.empty()) error = "7-Zip cannot read the payload archive (exit code " + std::to_string(code) + ")";
    return false;
  }
  std::string text(bytes.begin(), bytes.end());
  bool inEntries = false;
  std::string path;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (line == "----------") inEntries = true;
    if (!inEntries) continue;
    if (line.rfind("Path = ", 0) == 0) path = line.substr(7);
    if (line.rfind("Size = ", 0) == 0) unpackedBytes += std::strtoull(line.c_str() + 7, nullptr, 10);
    bool folder = line.rfind("Attributes = D", 0) == 0;
    if (line.rfind("Attributes = ", 0) == 0 && !folder && path.find_first_of("/\\") == std::string::npos) {
      files.push_back(path);
    }
  }
  return true;
}

std::string SettingOr(const SettingsFile& settings, const std::string& key, const std::string& fallback) {
  auto found = settings.values.find(key);
  return found != settings.values.end() ? found->second.value : fallback;
}

// appVersion must give the four numbers of the version resource; a reader that
// cannot make sense of it would show 0.0.0.0, so the team hears about it now.
void CheckVersionText(Run& run, const Inputs& in) {
  auto version = in.settings.values.find("appVersion");
  if (version == in.settings.values.end() || ParseVersion(version->second.value).readable) return;
  const ParsedVersion parsed = ParseVersion(version->second.value);
  run.findings.push_back({in.settings.name + ":" + std::to_string(version->second.line), Severity::Warning,
                          "appVersion '" + version->second.value + "' is not of the form 1.2.3.4; the file version becomes " +
                              std::to_string(parsed.parts[0]) + "." + std::to_string(parsed.parts[1]) + "." +
                              std::to_string(parsed.parts[2]) + "." + std::to_string(parsed.parts[3])});
}

// Explorer's Details tab names the product, its version and publisher.
void SetVersionResource(ResourceList& resources, const SettingsFile& settings) {
  const std::string appName = SettingOr(settings, "appName", "");
  const std::string appVersion = SettingOr(settings, "appVersion", "");
  VersionStrings strings;
  strings.productName = appName;
  strings.productVersion = appVersion;
  strings.companyName = SettingOr(settings, "publisher", "");
  strings.fileDescription = appName.empty() ? "Setup" : appName + " Setup";
  const Bytes block = BuildVersionInfo(ParseVersion(appVersion).parts, strings);
  const uint16_t language = RemoveResource(resources, kRtVersion, kVersionInfoId);
  resources.push_back({IdName(kRtVersion), IdName(kVersionInfoId), language, 0, FromBytes(block)});
}

bool ReadSettings(Run& run, Inputs& in) {
  in.settings.name = PathText(run.options.settings);
  Bytes bytes;
  std::string error;
  if (!ReadSmallFile(run.options.settings, bytes, error)) {
    run.Error(run.options.settings, error);
    return false;
  }
  in.settings.text.assign(bytes.begin(), bytes.end());
  CheckSettingsLines(in.settings, run.findings);
  CheckVersionText(run, in);
  return true;
}

// --download-file: the hash of the local copy becomes downloadSha256, so that no
// release pipeline pastes hashes by hand. A different hash already in the file is
// an error: one of the two is not the file that will be published.
void FillDownloadHash(Run& run, Inputs& in) {
  if (!run.options.downloadFile) return;
  const fs::path& file = *run.options.downloadFile;
  std::string hex, error;
  if (!FileSha256(file, hex, error)) {
    run.Error(file, error);
    return;
  }
  const std::string key(kDownloadSha256Key);
  auto it = in.settings.values.find(key);
  if (it != in.settings.values.end() && !it->second.value.empty()) {
    std::string given = it->second.value;
    for (char& c : given) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (given != hex) {
      run.Error(file, "its SHA-256 " + hex + " differs from downloadSha256 in " + in.settings.name + ":" +
                          std::to_string(it->second.line));
    }
    return;
  }
  in.settings.text = SetKey(in.settings.text, key, hex, true);
  in.settings.values[key] = SettingValue{it == in.settings.values.end() ? 0 : it->second.line, hex};
}

void CheckPictures(Run& run, Inputs& in) {
  const PackOptions& options = run.options;
  if (options.logo && LoadIcon(run, *options.logo, in.logoImages)) {
    std::string error;
    ReadSmallFile(*options.logo, in.logoBytes, error);
  }
  if (options.icon) LoadIcon(run, *options.icon, in.iconImages);
  if (options.backgrounds.size() > static_cast<size_t>(kMaxBackgrounds)) {
    run.Error(options.settings, std::to_string(options.backgrounds.size()) +
                                    " backgrounds given; the installer shows at most 8");
  }
  for (const fs::path& picture : options.backgrounds) {
    Bytes bytes;
    std::string error;
    if (!ReadSmallFile(picture, bytes, error)) {
      run.Error(picture, error);
    } else if (std::string problem = PictureProblem(bytes); !problem.empty()) {
      run.Error(picture, problem + "; the installer would skip it");
    } else {
      in.backgrounds.push_back(options.keepPictures ? KeepPicture(bytes) : FitPicture(bytes, kLargestPictureNeed));
    }
  }
}

bool HoldsExeName(const SettingsFile& settings, const std::vector<std::string>& files) {
  auto exe = settings.values.find(std::string(kExeNameKey));
  return exe != settings.values.end() && std::any_of(files.begin(), files.end(), [&](const std::string& f) {
           return LowerText(f) == LowerText(exe->second.value);
         });
}

// The payload size a packed stub recorded in its settings, for a repack that keeps its payload.
uint64_t RecordedUnpackedBytes(const ResourceList& resources) {
  const ResourceEntry* settings = FindResource(resources, kRtRcData, kConfigResourceId);
  Bytes bytes;
  if (!settings || !ReadSource(settings->data, bytes)) return 0;
  const std::string text(bytes.begin(), bytes.end());
  size_t at = 0;
  uint64_t recorded = 0;
  while ((at = text.find("payloadBytes=", at)) != std::string::npos) {
    if (at == 0 || text[at - 1] == '\n') recorded = std::strtoull(text.c_str() + at + 13, nullptr, 10);
    at += 13;
  }
  return recorded;
}

// Checks --payload (a folder, or a ready archive listed with 7-Zip) and notes what
// the settings checks need to know about it.
void CheckPayload(Run& run, Inputs& in, PackFacts& facts) {
  if (!run.options.payload) {
    facts.hasPayload = FindResource(in.stub.resources, kRtRcData, kPayloadResourceId) != nullptr;
    if (facts.hasPayload) in.unpackedBytes = RecordedUnpackedBytes(in.stub.resources);
    return;
  }
  const fs::path& payload = *run.options.payload;
  facts.hasPayload = true;
  std::error_code ec;
  if (fs::is_directory(payload, ec)) {
    in.payloadIsFolder = true;
    facts.payloadListed = true;
    in.unpackedBytes = FolderBytes(payload);
    if (FolderIsEmpty(payload)) run.Error(payload, "the payload folder is empty");
    auto exe = in.settings.values.find(std::string(kExeNameKey));
    facts.exeNameInPayload = exe != in.settings.values.end() && FolderHoldsFile(payload, exe->second.value);
    return;
  }
  if (!fs::is_regular_file(payload, ec)) return run.Error(payload, "payload not found (give a folder or a .7z archive)");
  if (!IsSevenZipFile(payload)) return run.Error(payload, "the payload is not a 7z archive");
  const fs::path sevenZip = HostSevenZip();
  if (sevenZip.empty()) {
    return run.Add(payload, Severity::Note, "no 7-Zip found here, so exeName is not looked up in the archive");
  }
  // A ready archive is held to the same rules as a folder: it must be whole,
  // and exeName must be at its top level.
  std::vector<std::string> files;
  std::string error;
  if (!ArchiveTopLevelFiles(sevenZip, payload, files, in.unpackedBytes, error)) return run.Error(payload, error);
  facts.payloadListed = true;
  facts.exeNameInPayload = HoldsExeName(in.settings, files);
}

// Embedded installers, and stubs that download a 7z archive, unpack with the
// extractor they carry: they never look for one on the machine they run on.
void ChooseExtractor(Run& run, Inputs& in) {
  const bool stubMode = IsStubMode(in.settings);
  auto url = in.settings.values.find(std::string(kDownloadUrlKey));
  const bool stubArchive = stubMode && url != in.settings.values.end() && IsArchiveDownloadUrl(url->second.value);
  const bool needed = !stubMode || stubArchive;
  if (run.options.extractor) {
    in.extractor = *run.options.extractor;
    if (!Exists(in.extractor)) run.Error(in.extractor, "extractor not found");
    else if (!IsExecutableFile(in.extractor)) run.Error(in.extractor, "the extractor is not a Windows program");
    in.extractorDll = ExtractorLibrary(in.extractor);
    if (!needed) run.Add(in.extractor, Severity::Warning, "a stub that downloads a setup program does not use the extractor");
  } else if (needed && !FindResource(in.stub.resources, kRtRcData, kExtractorResourceId)) {
    in.extractor = DefaultExtractor();
    in.extractorDll = in.extractor.empty() ? fs::path() : ExtractorLibrary(in.extractor);
    if (in.extractor.empty()) {
      run.Error(run.options.settings, stubArchive ? "a stub whose downloadUrl ends in .7z needs an extractor: pass --extractor 7z.exe"
                                                  : "embedded mode needs an extractor: pass --extractor 7z.exe");
    }
  }
}

// A payload too large for an executable is refused before any work. (A folder's
// archive size is known only once it is built; the layout check catches it then.)
void CheckSize(Run& run, const Inputs& in) {
  const PackOptions& options = run.options;
  uint64_t expected = in.stub.fileSize + FileSizeOr0(in.extractor) + FileSizeOr0(in.extractorDll);
  if (options.payload && !in.payloadIsFolder) expected += FileSizeOr0(*options.payload);
  for (const FittedPicture& picture : in.backgrounds) expected += picture.bytes.size();
  if (expected >= kMaxImageBytes) {
    run.Error(options.payload ? *options.payload : options.settings,
              "the installer would be about " + Megabytes(expected) +
                  "; Windows does not run an executable of 2 GB or more. Use stub mode to download it");
  }
}

// The stub's resources with the given parts replaced; returns the number of backgrounds.
int ReplaceParts(const PackOptions& options, const Inputs& in, const fs::path& payloadFile, ResourceList& resources) {
  int backgroundCount = 0;
  if (!options.backgrounds.empty()) {
    for (int i = 0; i < kMaxBackgrounds; ++i) RemoveResource(resources, kRtRcData, kFirstBackgroundId + i);
    for (const FittedPicture& picture : in.backgrounds) {
      SetRcData(resources, kFirstBackgroundId + backgroundCount++, FromBytes(picture.bytes));
    }
  } else {
    while (backgroundCount < kMaxBackgrounds &&
           FindResource(resources, kRtRcData, kFirstBackgroundId + backgroundCount)) {
      ++backgroundCount;
    }
  }
  if (options.logo) {
    SetRcData(resources, kLogoResourceId, FromBytes(in.logoBytes));
    ReplaceIconGroup(resources, kLogoIconGroupId, in.logoImages);
  }
  if (options.icon) ReplaceIconGroup(resources, kWindowIconGroupId, in.iconImages);
  if (!payloadFile.empty()) SetRcData(resources, kPayloadResourceId, FromFileRange(payloadFile, 0, FileSizeOr0(payloadFile)));
  if (!in.extractor.empty()) {
    SetRcData(resources, kExtractorResourceId, FromFileRange(in.extractor, 0, FileSizeOr0(in.extractor)));
    // Program and library always travel as a pair: never a new 7z.exe with an old 7z.dll.
    RemoveResource(resources, kRtRcData, kExtractorDllResourceId);
    if (!in.extractorDll.empty()) {
      SetRcData(resources, kExtractorDllResourceId, FromFileRange(in.extractorDll, 0, FileSizeOr0(in.extractorDll)));
    }
  }
  return backgroundCount;
}

// The settings follow what is packed: bgCount always, the informative flags
// when the file has them.
std::string PackedSettings(const SettingsFile& settings, const ResourceList& resources, int backgroundCount,
                           uint64_t unpackedBytes) {
  std::string text = SetKey(settings.text, std::string(kBackgroundCountKey), std::to_string(backgroundCount), true);
  // The installer checks the room on the disk against it; a repack without a new
  // payload keeps the recorded size of the payload it keeps.
  if (unpackedBytes) text = SetKey(text, std::string(kPayloadBytesKey), std::to_string(unpackedBytes), true);
  auto oldCount = settings.values.find(std::string(kBackgroundCountKey));
  if (oldCount != settings.values.end() && oldCount->second.value != std::to_string(backgroundCount)) {
    std::fprintf(stderr, "%s:%d: note: bgCount=%s becomes %d, the number of packed backgrounds\n", settings.name.c_str(),
                 oldCount->second.line, oldCount->second.value.c_str(), backgroundCount);
  }
  text = SetKey(text, std::string(kHasLogoKey), FindResource(resources, kRtRcData, kLogoResourceId) ? "1" : "0", false);
  return SetKey(text, std::string(kHasPayloadKey), FindResource(resources, kRtRcData, kPayloadResourceId) ? "1" : "0", false);
}

void PrintSummary(const PackOptions& options, const Inputs& in, const ResourceList& resources, const OutputPlan& plan,
                  int backgrounds) {
  for (size_t i = 0; i < in.backgrounds.size(); ++i) {
    std::printf("%s\n", FitReport(PathText(options.backgrounds[i]), in.backgrounds[i]).c_str());
  }
  std::string parts = std::to_string(backgrounds) + (backgrounds == 1 ? " background" : " backgrounds");
  if (FindResource(resources, kRtRcData, kLogoResourceId)) parts += ", logo";
  if (options.icon) parts += ", icon";
  if (const ResourceEntry* payload = FindResource(resources, kRtRcData, kPayloadResourceId)) {
    parts += ", payload " + Megabytes(payload->data.size());
  }
  if (FindResource(resources, kRtRcData, kExtractorResourceId)) parts += ", extractor";
  std::printf("wrote %s (%s): %s\n", PathText(options.output).c_str(), Megabytes(plan.fileSize).c_str(), parts.c_str());
}

std::string SettingOr(const SettingsFile& settings, const char* key) {
  auto found = settings.values.find(key);
  return found == settings.values.end() ? std::string() : found->second.value;
}

SignDetails SignDetailsFor(const Inputs& in) {
  return {SettingOr(in.settings, "appName"), SettingOr(in.settings, "url"), in.sourceDateEpoch};
}

// Signing options, the signing tool and a signature the stub already carries.
// A missing tool is a failure to work (exit 1), found before any work is done.
bool CheckSigning(Run& run, Inputs& in) {
  const SignOptions& sign = run.options.sign;
  CheckSignOptions(sign, run.findings);
  if (in.stub.DirectorySize(kSecurityDirectory) != 0) {
    if (sign.Requested()) {
      run.Add(in.stubPath, Severity::Note, "the stub's signature is not carried over; the new installer is signed instead");
    } else {
      run.Add(in.stubPath, Severity::Warning,
              "the stub is signed, and packing drops its signature: sign the installer with --sign-pkcs12 or "
              "--sign-command");
    }
  }
  if (!sign.pkcs12) return true;
  Signer signer;
  std::string error;
  if (FindSigner(signer, error)) return true;
  std::fprintf(stderr, "%s: error: %s\n", PathText(run.options.output).c_str(), error.c_str());
  return false;
}

// Second phase: the payload archive, the resources, the output through a
// temporary file beside it that replaces OUT only when complete.
int WriteInstaller(const PackOptions& options, const Inputs& in) {
  // Named .exe: some signing tools choose their format by the extension.
  const fs::path temp = TempBeside(options.output, ".exe");
  const fs::path archiveTemp = in.payloadIsFolder ? TempBeside(options.output, ".7z") : fs::path();
  const fs::path stage = TempBeside(options.output, ".stage");
  const fs::path signedTemp = TempBeside(options.output, ".signed.exe");
  DeleteOnInterrupt(temp, archiveTemp);
  auto fail = [&](const std::string& message, int code) {
    std::fprintf(stderr, "%s: error: %s\n", PathText(options.output).c_str(), message.c_str());
    RemoveQuietly(temp);
    RemoveQuietly(archiveTemp);
    RemoveQuietly(signedTemp);
    std::error_code ec;
    fs::remove_all(stage, ec);
    ClearDeleteOnInterrupt();
    return code;
  };
  std::string error;
  {
    // Find out now, not after a long archive build, that the output cannot be written.
    File probe;
    if (!probe.OpenWrite(temp, error)) return fail(error, kExitFailed);
  }
  fs::path payloadFile = options.payload ? *options.payload : fs::path();
  if (in.payloadIsFolder) {
    if (!BuildArchive(*options.payload, archiveTemp, in.sourceDateEpoch, stage, error)) return fail(error, kExitFailed);
    std::error_code ec;
    fs::remove_all(stage, ec);
    payloadFile = archiveTemp;
  }

  ResourceList resources = in.stub.resources;
  const int backgroundCount = ReplaceParts(options, in, payloadFile, resources);
  SetVersionResource(resources, in.settings);
  const std::string text = PackedSettings(in.settings, resources, backgroundCount, in.unpackedBytes);
  SetRcData(resources, kConfigResourceId, FromBytes(Bytes(text.begin(), text.end())));

  OutputPlan plan;
  if (!PlanOutput(in.stub, resources, plan, error)) return fail(error, kExitInvalid);
  if (plan.droppedTrailingBytes) {
    std::fprintf(stderr, "%s: note: %llu bytes after the last section (a signature) are not carried over\n",
                 PathText(in.stubPath).c_str(), static_cast<unsigned long long>(plan.droppedTrailingBytes));
  }
  if (!WriteOutput(plan, temp, error)) return fail(error, kExitFailed);
  if (options.sign.Requested()) {
    // Signed before the rename: a failed signing leaves the old output as it was.
    RemoveQuietly(archiveTemp);  // written into the installer already
    DeleteOnInterrupt(temp, signedTemp);
    if (!SignFile(options.sign, SignDetailsFor(in), temp, signedTemp, error)) return fail(error, kExitFailed);
  }
  if (!RenameOver(temp, options.output, error)) return fail(error, kExitFailed);
  RemoveQuietly(archiveTemp);
  ClearDeleteOnInterrupt();
  PrintSummary(options, in, resources, plan, backgroundCount);
  return kExitOk;
}

}  // namespace

int RunPack(const PackOptions& options) {
  // First phase: read and check every input; nothing is written unless all pass.
  Run run{options, {}};
  Inputs in;
  if (!ReadSettings(run, in)) {
    run.Report();
    return kExitInvalid;
  }
  FillDownloadHash(run, in);
  in.stubPath = options.stub ? *options.stub : ToolDir() / kStubName;
  if (std::string error; !ReadPeImage(in.stubPath, in.stub, error)) run.Error(in.stubPath, "stub: " + error);
  CheckPictures(run, in);
  PackFacts facts;
  CheckPayload(run, in, facts);
  CheckSettingsAgainstInputs(in.settings, facts, run.findings);
  ChooseExtractor(run, in);
  CheckSize(run, in);
  if (std::string error; !ReadSourceDateEpoch(in.sourceDateEpoch, error)) run.Error("SOURCE_DATE_EPOCH", error);
  const bool signerFound = CheckSigning(run, in);
  if (run.Report()) return kExitInvalid;
  if (!signerFound) return kExitFailed;
  return WriteInstaller(options, in);
}

}  // namespace tarvendo::pack
