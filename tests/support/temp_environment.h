#pragma once
// Points TEMP and TMP of this process at a folder for a scope (Wine's GetTempPathW
// follows the process environment) and puts the old values back afterwards.
#include <string>

namespace testsupport {

class TempEnvironment {
 public:
  explicit TempEnvironment(const std::wstring& folder);  // checks that GetTempPathW follows
  ~TempEnvironment();
  TempEnvironment(const TempEnvironment&) = delete;
  TempEnvironment& operator=(const TempEnvironment&) = delete;

 private:
  std::wstring savedTemp_;
  std::wstring savedTmp_;
};

// The temporary folder in force now (ends with a backslash).
std::wstring CurrentTempFolder();

}  // namespace testsupport
