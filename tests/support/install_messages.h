#pragma once
// A message-only window that collects what an install worker posts.
#include <windows.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/failure.h"

namespace testsupport {

struct ProgressMessage {
  int percent;
  std::wstring key;
  bool operator==(const ProgressMessage&) const = default;
};
void PrintTo(const ProgressMessage& progress, std::ostream* out);

class MessageSink {
 public:
  MessageSink();
  ~MessageSink();  // frees the strings of messages still queued for it
  MessageSink(const MessageSink&) = delete;
  MessageSink& operator=(const MessageSink&) = delete;
  HWND hwnd() const { return window_; }
  void Drain();                              // handles what is queued for it now
  bool PumpUntilFinished(DWORD timeoutMs);  // false when the deadline passed first

  std::vector<ProgressMessage> progress;
  bool finished = false;
  int finishedCount = 0;
  bool success = false;
  tarvendo::Failure failure;  // as the worker sent it
  std::wstring text;          // and as the log words it
  std::wstring launchTarget;
  int lateMessages = 0;  // messages after the finish message (there must be none)
  std::function<void(const ProgressMessage&)> onProgress;

 private:
  static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
  HWND window_ = nullptr;
};

// Pumps this thread's messages until every sink has its finish message or the deadline passes.
bool PumpUntilFinished(const std::vector<MessageSink*>& sinks, DWORD timeoutMs = 90000);

}  // namespace testsupport
