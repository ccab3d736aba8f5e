#pragma once
// A copy of a 64-bit executable (or DLL) with some RCDATA resources dropped and others
// added; sections, the other resources, manifest and version stay as they are. The
// installer writes its uninstaller this way: itself without the payload and extractor.
// Win32 only: it runs inside the installer, where every kilobyte is downloaded.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvendo {

struct RcDataItem {
  uint16_t id = 0;
  std::string_view bytes;  // must stay valid during the copy
};

// Writes `to` from `from`: the resource section rebuilt at the end of the image, a
// base-relocation section behind the old one moved along, sizes, directories and the
// checksum set, trailing data (a signature) dropped. An added id replaces an existing
// one and takes its language. False with `error` on a damaged or unsupported image,
// or when `to` cannot be written (a partly written `to` is the caller's to delete).
bool CopyImageWithRcData(const std::wstring& from, const std::wstring& to, const std::vector<uint16_t>& dropIds,
                         const std::vector<RcDataItem>& add, std::wstring& error);

// The same from an open handle: the bytes are those of the file the handle holds, not
// whatever a path names by the time of the copy.
bool CopyImageWithRcData(HANDLE from, const std::wstring& to, const std::vector<uint16_t>& dropIds,
                         const std::vector<RcDataItem>& add, std::wstring& error);

// The PE checksum of a whole image whose checksum field is zero.
uint32_t ImageChecksum(const uint8_t* data, size_t size);

}  // namespace tarvendo
