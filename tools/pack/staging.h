#pragma once
// Reproducible payload archives: with SOURCE_DATE_EPOCH set (the reproducible-
// builds convention), the payload folder is archived from a copy whose file times
// and permissions no longer depend on the checkout it came from.
#include <filesystem>
#include <optional>
#include <string>

namespace tarvendo::pack {

// SOURCE_DATE_EPOCH as seconds since 1970; nullopt when unset or empty. False with
// `error` when it is set to something else than a non-negative whole number.
bool ReadSourceDateEpoch(std::optional<long long>& epoch, std::string& error);

// Copies everything inside `folder` into the new folder `stage`, in name order,
// with every file and folder time set to `epoch` and permissions reduced to
// 0644/0755 (executable when the owner could execute it).
bool StageTree(const std::filesystem::path& folder, const std::filesystem::path& stage, long long epoch,
               std::string& error);

}  // namespace tarvendo::pack
