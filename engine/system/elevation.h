#pragma once
// What the process token says about the person running the installer.
#include <string>

namespace tarvendo {

// True when the process token says it runs elevated.
bool IsProcessElevated();

// The token user's SID as text ("S-1-5-21-..."); empty when it cannot be read.
std::wstring CurrentUserSid();

}  // namespace tarvendo
