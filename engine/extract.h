#pragma once
// Unpacking the payload with a console 7-Zip and copying it into the install folder.
#include <string>
#include <string_view>

#include "engine/install_job.h"

namespace tarvendo {

// What both install modes report when these steps fail.
constexpr wchar_t kExtractionFailed[] = L"Extraction failed";
constexpr wchar_t kFileCopyFailed[] = L"File copy failed";

// Runs the extractor (the job's copy, else 7za.exe or 7z.exe on the search path):
// "<extractor>" x "<archive>" -o"<destination>" -y. True only on exit code 0.
// The extractor's command line: "<extractor>" x "<archive>" -o"<destination>" -y.
std::wstring ExtractorCommandLine(const std::wstring& extractor, const std::wstring& archivePath,
                                  const std::wstring& destinationFolder);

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
