/*
 * Builds a copy of a payload folder whose contents, file times and permissions depend only on
 * names, contents, owner-execute bits and one epoch. ReadSourceDateEpoch supplies that epoch from
 * the environment, and StageTree uses it. StageTree first lists everything under the source and
 * sorts the relative paths. It then creates the stage folder, and copies or creates each entry
 * with fixed permissions and file times. Folder times are set last of all.
 */
#include "staging.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "file_io.h"

namespace tarvendo::pack {
namespace {

namespace fs = std::filesystem;

// Owner read and write plus read for group and others, that is 0644.
constexpr fs::perms kFilePerms = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::others_read;
// Added to kFilePerms for folders and executable files, giving 0755.
constexpr fs::perms kExecPerms = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

// Seconds since 1970 become a system_clock point, which from_sys turns into the file clock's own
// time type that last_write_time needs.
fs::file_time_type FileTime(long long epoch) {
  const auto system = std::chrono::system_clock::time_point(std::chrono::seconds(epoch));
  return fs::file_time_type::clock::from_sys(system);
}

}  // namespace

bool ReadSourceDateEpoch(std::optional<long long>& epoch, std::string& error) {
  epoch.reset();
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  // Unset and empty count alike: no epoch and no error, so the caller keeps its non-reproducible
  // path.
  if (!text || !*text) return true;
  const std::string value = text;
  // Up to 12 digits: any date a build can have, and no overflow.
  if (value.size() > 12 || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    error = "SOURCE_DATE_EPOCH=" + value + " is not a number of seconds since 1970";
    return false;
  }
  // Twelve digits reach at most 999999999999, so stoll cannot overflow or throw here.
  epoch = std::stoll(value);
  return true;
}

bool StageTree(const fs::path& folder, const fs::path& stage, long long epoch, std::string& error) {
  std::error_code ec;
  std::vector<fs::path> items;  // relative paths
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Relative paths let the same name be joined onto both `folder` and `stage`.
    items.push_back(it->path().lexically_relative(folder));
  }
  if (ec) {
    error = "cannot list " + PathText(folder) + ": " + ec.message();
    return false;
  }
  // Name order: the copy does not depend on the order the file system lists.
  std::sort(items.begin(), items.end());
  const fs::file_time_type time = FileTime(epoch);
  // create_directory returns false without an error code when the folder already exists; a stage
  // that exists is refused, not reused.
  if (!fs::create_directory(stage, ec)) {
    error = "cannot create " + PathText(stage) + (ec ? ": " + ec.message() : std::string(": it exists"));
    return false;
  }
  // The stage itself is in this list, so its own time is set too.
  std::vector<fs::path> folders = {stage};
  // Paths compare element by element, so "a" sorts before "a/b" and each folder is created before
  // anything inside it.
  for (const fs::path& item : items) {
    const fs::path from = folder / item, to = stage / item;
    if (fs::is_directory(from, ec)) {
      fs::create_directory(to, ec);
      if (!ec) fs::permissions(to, kFilePerms | kExecPerms, ec);
      folders.push_back(to);
    } else {
      // Only the owner's execute bit decides; group and other bits of the source are dropped.
      const bool executable = (fs::status(from, ec).permissions() & fs::perms::owner_exec) != fs::perms::none;
      if (!ec) fs::copy_file(from, to, ec);
      if (!ec) fs::permissions(to, executable ? kFilePerms | kExecPerms : kFilePerms, ec);
      if (!ec) fs::last_write_time(to, time, ec);
    }
    if (ec) {
      error = "cannot copy " + PathText(from) + " for the reproducible archive: " + ec.message();
      return false;
    }
  }
  // Folder times last: creating their contents changed them.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    // The first failing folder stops the loop, leaving later folders with their creation times.
    fs::last_write_time(*it, time, ec);
    if (ec) {
      error = "cannot set the time of " + PathText(*it) + ": " + ec.message();
      return false;
    }
  }
  return true;
}

}  // namespace tarvendo::pack
