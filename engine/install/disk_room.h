#pragma once
// Room on the disk, asked before anything is written: the install folder's volume must
// hold the unpacked files, the temporary folder's volume the payload copy and the
// extracted tree; on one volume the two needs add up.
#include <cstdint>
#include <string>

#include "app/config.h"
#include "app/failure.h"
#include "app/text.h"  // FormatBytes

namespace tarvendo {

struct VolumeSpace {
  std::wstring volume;  // "C:\", as the system names the volume's root
  uint64_t freeBytes = 0;
  bool known = false;   // false: the free space could not be read; nothing is refused for it
};

struct RoomVerdict {
  bool enough = true;
  std::wstring volume;  // the volume that lacks room
  uint64_t neededBytes = 0;
  uint64_t freeBytes = 0;
};

// The decision alone, on plain values.
RoomVerdict DecideRoom(const VolumeSpace& install, uint64_t installNeed, const VolumeSpace& temp,
                       uint64_t tempNeed);

// The volume holding `path` (or its nearest existing parent) and its free space
// for the caller (quotas included).
VolumeSpace QueryVolumeSpace(const std::wstring& path);

// The check for an embedded payload of `config` going to `installDir`. Always
// enough when the installer carries no payload or does not know its size.
RoomVerdict CheckRoomForPayload(const InstallerConfig& config, HMODULE resourceModule,
                                const std::wstring& installDir);

// The refusal of a verdict without enough room: the volume, what is needed and what is free.
Failure RoomFailure(const RoomVerdict& verdict);

}  // namespace tarvendo
