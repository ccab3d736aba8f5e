#pragma once
// Usage events: a fire-and-forget JSON POST to the built-in statistics endpoint.
#include <windows.h>

#include <string>
#include <string_view>

#include "app/config.h"

// <windows.h> maps ReportEvent to the event-log API; ours is a different function.
#ifdef ReportEvent
#undef ReportEvent
#endif

namespace tarvendo {

constexpr wchar_t kStatsToken[] = L"uw-krcga-0915-Pa3rUrHg";
constexpr unsigned kInstallDoneWaitMs = 4000;

// Reports `eventName` for config.statsProduct on a thread of its own. With `wait`
// it returns when the report is done or after 4000 ms at most. Nothing at all
// happens when statsProduct is empty.
void ReportEvent(const InstallerConfig& config, std::wstring_view eventName, bool wait);

// {"token":"..","product":"..","event":"..","version":".."} in UTF-8, each value
// JSON-escaped.
std::string EventRequestBody(std::wstring_view token, std::wstring_view product, std::wstring_view eventName,
                             std::wstring_view version);

// The endpoint in use: the built-in one unless a test pointed it elsewhere.
std::wstring StatsEndpoint();
// For tests only: send events to `endpoint` (e.g. a server on 127.0.0.1).
void SetStatsEndpointForTesting(std::wstring endpoint);

}  // namespace tarvendo
