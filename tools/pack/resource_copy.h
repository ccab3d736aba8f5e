#pragma once
// A copy of a packed executable with some RCDATA resources dropped and others added,
// everything else (sections, other resources, manifest, version) kept. The installer
// uses it to write its uninstaller: itself without the payload and the extractor.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bytes.h"

namespace tarvendo::pack {

bool CopyWithRcData(const std::filesystem::path& from, const std::filesystem::path& to,
                    const std::vector<uint32_t>& dropIds, const std::vector<std::pair<uint32_t, Bytes>>& add,
                    std::string& error);

}  // namespace tarvendo::pack
