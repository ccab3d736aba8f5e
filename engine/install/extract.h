#pragma once
// Unpacking the payload with a console 7-Zip and copying it into the install folder.
#include <string>
#include <string_view>

#include "engine/install/install_job.h"
#include "engine/install/work_folder.h"

namespace tarvendo {

// What both install modes report when these steps fail.

// Where the extractor is written inside an attempt folder. The console program finds
// its codec library by its own folder, so both keep these names.
constexpr wchar_t kExtractorFolderName[] = L"7-zip\\";
constexpr wchar_t kExtractorExeName[] = L"7z.exe";
constexpr wchar_t kExtractorDllName[] = L"7z.dll";

// The extractor as written into an attempt folder, held until extraction ends.
struct PlacedExtractor {
  std::wstring exe;
  HeldFile program;
  HeldFile library;
};

// Writes the extractor from `module`'s resources (the program, and its codec library
// when there is one) into `attemptFolder`. False when the module carries none or it
// cannot be written whole. The extractor is never looked for anywhere else.
bool PlaceExtractor(HMODULE module, const std::wstring& attemptFolder, PlacedExtractor& placed);

// The extractor's command line: "<extractor>" x -t7z "<archive>" -o"<destination>" -y.
// -t7z: the archive is read as 7z only, whatever its content claims to be.
std::wstring ExtractorCommandLine(const std::wstring& extractor, const std::wstring& archivePath,
                                  const std::wstring& destinationFolder);

// Runs job.extractorPath with the command line above. True only on exit code 0;
// false at once when the job has no extractor.
bool ExtractArchive(const InstallJob& job, const std::wstring& archivePath, const std::wstring& destinationFolder);

// Copies everything inside `sourceFolder` into job.installDir with the shell's copy
// engine: subfolders merged, existing files overwritten, no dialog, the source left as
// it was. A folder that is not fully qualified, or that lies under a file, is refused.
bool CopyTree(const InstallJob& job, const std::wstring& sourceFolder);

// A safe local file name from the last path segment of a URL, or `defaultName`.
std::wstring FileNameFromUrl(std::wstring_view url, std::wstring_view defaultName);

// towlower on every UTF-16 unit; the length never changes.
std::wstring ToLower(std::wstring text);

}  // namespace tarvendo
