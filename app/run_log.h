#pragma once
// The /LOG= file: one UTF-8 line per step, each with the local time, written through
// at once so that a log survives a crash or a kill of the installer.
#include <windows.h>

#include <string>
#include <string_view>

#include "app/handles.h"

namespace tarvendo {

struct RunLog {
  UniqueHandle file;

  bool IsOpen() const { return static_cast<bool>(file); }
};

// Creates (or truncates) the log file. False with the system's own words for why in `reason`
// when it cannot. With `append`, an existing file keeps its lines.
bool OpenRunLog(RunLog& log, const std::wstring& path, std::wstring& reason, bool append = false);

// What the person reads when the /LOG= file cannot be written: the file and the system's
// reason, in language `languageIndex` (1..11).
std::wstring LogRefusalText(int languageIndex, std::wstring_view path, std::wstring_view reason);

// "2026-12-12 22:40:01.123  text" in UTF-8 with CR LF; nothing when the log is not open.
void LogLine(RunLog& log, std::wstring_view text);

// The line as written, for a given time (tests check the format without a clock).
std::string FormatLogLine(const SYSTEMTIME& time, std::wstring_view text);

}  // namespace tarvendo
