#pragma once
// The WinHTTP handle owner (session, connection or request) and the user agent.
#include "app/handles.h"

namespace tarvendo {

// Every request of the installer introduces itself with this user agent.
constexpr wchar_t kUserAgent[] = L"Tarvendo/1.0";

using WinHttpHandle = UniqueInternet;

}  // namespace tarvendo
