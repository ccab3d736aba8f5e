#include "engine/download/stats.h"

#include <windows.h>
#include <winhttp.h>

#include <cwctype>
#include <memory>
#include <new>

#include "app/text.h"
#include "engine/download/http.h"

#ifndef TARVENDO_STATS_ENDPOINT
#error "TARVENDO_STATS_ENDPOINT comes from the build configuration"
#endif

namespace tarvendo {

namespace {

constexpr DWORD kStatsTimeoutMs = 4000;
constexpr wchar_t kJsonHeader[] = L"Content-Type: application/json\r\n";

// Made when the program starts: a function-local static would bring the runtime's
// thread-safe initialisation (and its threading library) into the installer for one string.
std::wstring g_endpoint = TARVENDO_STATS_ENDPOINT;

std::wstring& EndpointSetting() { return g_endpoint; }

struct EventRequest {
  std::wstring endpoint;
  std::wstring token;
  std::wstring product;
  std::wstring version;
  std::wstring eventName;
};

// Quote and backslash get a backslash; control characters would make the body
// invalid JSON, so they become \u00XX.
void AppendEscaped(std::string& out, std::wstring_view value) {
  static const char kHex[] = "0123456789abcdef";
  for (char c : WideToUtf8(value)) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
}

void SendEvent(const EventRequest& event) {
  UrlParts parts;
  if (!CrackUrl(event.endpoint, parts)) return;
  // Every wait is bounded, or a silent server would keep this thread without limit.
  UniqueInternet session = OpenSession(kStatsTimeoutMs);
  if (!session) return;
  UniqueInternet connect(WinHttpConnect(session.get(), parts.host.c_str(), parts.port, 0));
  if (!connect) return;
  UniqueInternet request(WinHttpOpenRequest(connect.get(), L"POST", parts.path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                           WINHTTP_DEFAULT_ACCEPT_TYPES, parts.requestFlags));
  if (!request) return;
  std::string body = EventRequestBody(event.token, event.product, event.eventName, event.version);
  const auto length = static_cast<DWORD>(body.size());
  if (!WinHttpSendRequest(request.get(), kJsonHeader, static_cast<DWORD>(-1), body.data(), length, length, 0)) return;
  WinHttpReceiveResponse(request.get(), nullptr);  // status and body do not matter
}

DWORD WINAPI EventThread(LPVOID argument) {
  std::unique_ptr<EventRequest> event(static_cast<EventRequest*>(argument));
  SendEvent(*event);
  return 0;
}

}  // namespace

std::string EventRequestBody(std::wstring_view token, std::wstring_view product, std::wstring_view eventName,
                             std::wstring_view version) {
  std::string body = "{\"token\":\"";
  AppendEscaped(body, token);
  body += "\",\"product\":\"";
  AppendEscaped(body, product);
  body += "\",\"event\":\"";
  AppendEscaped(body, eventName);
  body += "\",\"version\":\"";
  AppendEscaped(body, version);
  body += "\"}";
  return body;
}

std::wstring StatsEndpoint() { return EndpointSetting(); }

void SetStatsEndpointForTesting(std::wstring endpoint) { EndpointSetting() = std::move(endpoint); }

void ReportEvent(const InstallerConfig& config, std::wstring_view eventName, bool wait) {
  if (config.statsProduct.empty()) return;
  auto* event = new (std::nothrow) EventRequest;
  if (!event) return;
  event->endpoint = StatsEndpoint();
  event->token = kStatsToken;
  event->product = config.statsProduct;
  for (wchar_t& c : event->product) c = static_cast<wchar_t>(std::towlower(c));
  event->version = config.appVersion;
  event->eventName = eventName;
  // A report still running when the handle closes goes on by itself.
  const UniqueHandle thread(CreateThread(nullptr, 0, EventThread, event, 0, nullptr));
  if (!thread) {
    delete event;
    return;
  }
  if (wait) WaitForSingleObject(thread.get(), kInstallDoneWaitMs);
}

}  // namespace tarvendo
