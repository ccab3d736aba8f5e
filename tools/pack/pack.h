#pragma once
// One packing run: checks every input, then writes the installer.
#include <filesystem>
#include <optional>
#include <vector>

#include "signing.h"

namespace tarvendo::pack {

// Exit codes of the tool.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;   // something failed while working (I/O, 7-Zip)
constexpr int kExitInvalid = 2;  // the inputs are wrong; nothing was written

struct PackOptions {
  std::filesystem::path settings;
  std::optional<std::filesystem::path> logo;
  std::optional<std::filesystem::path> icon;
  std::vector<std::filesystem::path> backgrounds;
  std::optional<std::filesystem::path> payload;  // a folder or a .7z file
  std::optional<std::filesystem::path> extractor;
  std::optional<std::filesystem::path> stub;
  std::optional<std::filesystem::path> downloadFile;  // a local copy of what the stub downloads
  std::filesystem::path output;
  bool strict = false;
  bool keepPictures = false;  // carry backgrounds as given instead of fitting them
  SignOptions sign;
};

int RunPack(const PackOptions& options);

}  // namespace tarvendo::pack
