#include "app/run_log.h"

#include <cstdio>

#include "app/localization.h"
#include "app/text.h"

namespace tarvendo {

bool OpenRunLog(RunLog& log, const std::wstring& path, std::wstring& reason, bool append) {
  // Readers (a deployment tool tailing the log) may look while we write, and the
  // uninstaller's copy in the temporary folder adds its lines to the same log.
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD code = GetLastError();
    UniqueLocal<wchar_t> text;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(text.put()), 0, nullptr);
    reason = text ? std::wstring(text.get()) : L"Error " + DecimalText(code);
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r')) reason.pop_back();
    return false;
  }
  log.file = std::move(file);
  return true;
}

std::wstring LogRefusalText(int languageIndex, std::wstring_view path, std::wstring_view reason) {
  std::wstring text = LocalizedText(languageIndex, L"LogUnwritable");
  text = ReplaceAll(std::move(text), L"{path}", path);
  return ReplaceAll(std::move(text), L"{reason}", reason);
}

std::string FormatLogLine(const SYSTEMTIME& time, std::wstring_view text) {
  const std::wstring stamp = DecimalText(time.wYear, 4) + L"-" + DecimalText(time.wMonth, 2) + L"-" +
                             DecimalText(time.wDay, 2) + L" " + DecimalText(time.wHour, 2) + L":" +
                             DecimalText(time.wMinute, 2) + L":" + DecimalText(time.wSecond, 2) + L"." +
                             DecimalText(time.wMilliseconds, 3) + L"  ";
  std::string line = WideToUtf8(stamp) + WideToUtf8(text);
  // One entry is one line, whatever a failure text carries.
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return line + "\r\n";
}

void LogLine(RunLog& log, std::wstring_view text) {
  if (!log.IsOpen()) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  const std::string line = FormatLogLine(now, text);
  DWORD written = 0;
  SetFilePointerEx(log.file.get(), LARGE_INTEGER{}, nullptr, FILE_END);  // another process may have written
  WriteFile(log.file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace tarvendo
