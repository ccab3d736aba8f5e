/*
 * Decides, before anything is written, whether the install folder's volume and the temporary
 * folder's volume have room for an embedded payload. QueryVolumeSpace finds each volume's root and
 * free space from the nearest existing folder. CheckRoomForPayload works out both needs, and
 * DecideRoom compares them, adding the needs together when both folders share a volume.
 */
#include "engine/install/disk_room.h"

#include <cmath>
#include <cwctype>

#include "app/folder_rules.h"
#include "app/text.h"

namespace tarvendo {
namespace {

bool SameVolume(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

RoomVerdict Short(const VolumeSpace& space, uint64_t need) {
  return {false, space.volume, need, space.freeBytes};
}

// The path itself when it exists, else the closest parent that does.
std::wstring ExistingAncestor(const std::wstring& path) {
  return FindExistingAncestor(path, [](const std::wstring& step) {
    return GetFileAttributesW(step.c_str()) != INVALID_FILE_ATTRIBUTES;
  }).existing;
}

}  // namespace

RoomVerdict DecideRoom(const VolumeSpace& install, uint64_t installNeed, const VolumeSpace& temp,
                       uint64_t tempNeed) {
  if (install.known && temp.known && SameVolume(install.volume, temp.volume)) {
    const uint64_t need = installNeed + tempNeed;
    return need > install.freeBytes ? Short(install, need) : RoomVerdict{};
  }
  // On separate volumes each known volume is checked alone; a volume whose space is unknown never
  // refuses.
  if (install.known && installNeed > install.freeBytes) return Short(install, installNeed);
  if (temp.known && tempNeed > temp.freeBytes) return Short(temp, tempNeed);
  return {};
}

VolumeSpace QueryVolumeSpace(const std::wstring& path) {
  VolumeSpace space;
  // The install folder may not exist yet, so the volume comes from its nearest existing ancestor;
  // when none is found, known stays false.
  const std::wstring existing = ExistingAncestor(path);
  if (existing.empty()) return space;
  wchar_t volume[MAX_PATH] = {};
  ULARGE_INTEGER available = {};
  if (!GetVolumePathNameW(existing.c_str(), volume, MAX_PATH)) return space;
  // The first output is the space available to the caller, quotas included, rather than the disk's
  // total free space.
  if (!GetDiskFreeSpaceExW(existing.c_str(), &available, nullptr, nullptr)) return space;
  space.volume = volume;
  space.freeBytes = available.QuadPart;
  space.known = true;
  return space;
}

RoomVerdict CheckRoomForPayload(const InstallerConfig& config, HMODULE resourceModule,
                                const std::wstring& installDir) {
  if (config.stubMode || !config.hasPayload || config.payloadBytes == 0) return {};
  const ResourceBytes archive = FindRcData(resourceModule, kPayloadResourceId);
  const ResourceBytes extractor = FindRcData(resourceModule, kExtractorResourceId);
  // The temporary folder holds the archive copy, the extractor copy and the unpacked tree.
  const uint64_t tempNeed = uint64_t{archive.size} + extractor.size + config.payloadBytes;
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  return DecideRoom(QueryVolumeSpace(installDir), config.payloadBytes, QueryVolumeSpace(temp), tempNeed);
}

Failure RoomFailure(const RoomVerdict& verdict) {
  Failure failure = FailureAt(FailureReason::kNoRoom, verdict.volume);
  failure.neededBytes = verdict.neededBytes;
  failure.freeBytes = verdict.freeBytes;
  return failure;
}

}  // namespace tarvendo
