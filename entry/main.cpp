// Process entry: prepares the process, reads the command line, builds the application
// object and runs the window (or, with /VERYSILENT, the installation without one).
#include <windows.h>
#include <objbase.h>

#include <delayimp.h>

#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/config.h"
#include "app/install_folder.h"
#include "app/install_path.h"
#include "app/run_log.h"
#include "app/single_instance.h"
#include "app/text.h"
#include "app/localization.h"
#include "engine/install/disk_room.h"
#include "engine/install/folder_access.h"
#include "engine/system/elevation.h"
#include "engine/system/system_integration.h"
#include "engine/uninstall/image_copy.h"
#include "engine/uninstall/removal.h"
#include "app/handles.h"
#include "engine/install/unattended_install.h"
#include "engine/uninstall/uninstall_record.h"
#include "engine/uninstall/uninstaller.h"
#include "engine/install/work_folder.h"
#include "ui/window/installer_app.h"
#include "ui/window/main_window.h"
#include "ui/window/window_actions.h"
#include "ui/window/window_rules.h"

namespace {

// Every delay-loaded DLL, and the DLLs it imports in turn, comes from System32 only:
// the loader is asked for exactly that instead of its default search.
FARPROC WINAPI LoadFromSystemOnly(unsigned reason, PDelayLoadInfo info) {
  if (reason != dliNotePreLoadLibrary || !info || !info->szDll) return nullptr;
  return reinterpret_cast<FARPROC>(LoadLibraryExA(info->szDll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
}

}  // namespace

extern "C" PfnDliHook __pfnDliNotifyHook2 = LoadFromSystemOnly;

namespace tarvendo {
namespace {

const wchar_t* ModeName(RunMode mode) {
  switch (mode) {
    case RunMode::VerySilent: return L"very silent";
    case RunMode::Silent: return L"silent";
    case RunMode::Window: break;
  }
  return L"window";
}

// The copy of the settings an unattended attempt installs with.
InstallerConfig UnattendedSettings(const InstallerConfig& config, const CommandLineOptions& options) {
  InstallerConfig settings = config;
  settings.defaultDir =
      !options.installDir.empty() ? options.installDir : ResolveInstallPath(RawInstallPath(config));
  if (options.noIcons) settings.createShortcut = false;
  return settings;
}

// The /LOG= file cannot be written: nothing has started yet, and the box names the file and
// the system's reason in the person's language.
void ShowLogRefusal(const InstallerConfig& config, const CommandLineOptions& options, const std::wstring& reason) {
  const int language = options.languageIndex > 0 ? options.languageIndex : DetectLanguage(config.language);
  const std::wstring text = LogRefusalText(language, options.logPath, reason);
  const UINT reading = IsRightToLeftLanguage(language) ? MB_RTLREADING | MB_RIGHT : 0;
  MessageBoxW(nullptr, text.c_str(), config.appName.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND | reading);
}

int Finish(RunLog& log, int exitCode) {
  LogLine(log, L"Exit code " + DecimalText(exitCode));
  return exitCode;
}

constexpr DWORD kOriginalExitWaitMs = 30000;
constexpr DWORD kDeleteRetryMs = 10000;
constexpr DWORD kDeleteRetryStepMs = 100;
constexpr size_t kCopyChunkBytes = 1 << 20;

std::wstring OwnPath() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// The program's own file, opened right after the DLL search is fixed and held for the
// process's life: others may read it, nobody may write, rename or delete it meanwhile.
// The uninstaller and the uninstaller's temporary copy are made from these bytes, never
// from whatever the path names later (a Downloads folder is the user's to change).
UniqueHandle& OwnImage() {
  static UniqueHandle image;
  return image;
}

void HoldOwnImage() {
  OwnImage().reset(CreateFileW(OwnPath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The uninstaller is this very program without its payload and extractor, and with the
// marker that makes it start in the uninstall flow.
bool WriteUninstallerCopy(const std::wstring& path, std::wstring& error) {
  const std::vector<uint16_t> drop = {kPayloadResourceId, kExtractorResourceId, kExtractorDllResourceId};
  const std::vector<RcDataItem> add = {{kUninstallerMarkerId, "1"}};
  if (!OwnImage()) {
    error = L"Cannot write the uninstaller: the program's own file is not held";
    return false;
  }
  std::wstring copyError;
  if (CopyImageWithRcData(OwnImage().get(), path, drop, add, copyError)) return true;
  error = L"Cannot write the uninstaller: " + copyError;
  return false;
}

// Writes `to` from the bytes of the held file `from` and holds the written file the same
// way (read shared, no write, no delete) until the holder goes: the copy that runs is the
// copy that was written.
bool CopyHeldFile(HANDLE from, const std::wstring& to, UniqueHandle& held) {
  {
    UniqueHandle out(CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER start = {};
    if (!out || !SetFilePointerEx(from, start, nullptr, FILE_BEGIN)) return false;
    std::vector<char> buffer(kCopyChunkBytes);
    for (;;) {
      DWORD read = 0;
      DWORD written = 0;
      if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) return false;
      if (read == 0) break;
      if (!WriteFile(out.get(), buffer.data(), read, &written, nullptr) || written != read) return false;
    }
    if (!FlushFileBuffers(out.get())) return false;
  }
  // The loader opens the program without sharing write: the writing handle goes first.
  held.reset(CreateFileW(to.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr));
  return static_cast<bool>(held);
}

// The process handle passed with /UNINSTALLCOPY= must be the uninstaller of the recorded
// install folder: any other caller could otherwise have a folder of its choice removed.
bool IsRecordedUninstaller(const InstallerConfig& config, HANDLE process, const std::wstring& folder) {
  std::wstring image(32768, L'\0');
  DWORD length = static_cast<DWORD>(image.size());
  if (!QueryFullProcessImageNameW(process, 0, image.data(), &length)) return false;
  image.resize(length);
  const std::wstring expected = folder + L"\\" + kUninstallerFileName;
  const bool sameImage = CompareStringOrdinal(image.c_str(), -1, expected.c_str(), -1, TRUE) == CSTR_EQUAL;
  return sameImage && (IsRecordedInstallFolder(config.regKey, folder) || IsRecordedUninstallFolder(config, folder));
}

int RunWithWindow(HINSTANCE instance, const InstallerConfig& config, const CommandLineOptions& options,
                  RunLog& log, bool uninstall = false) {
  int exitCode = 0;
  UniqueComSession com;  // made before the application object, so it ends after it
  InstallerApp app(instance, config);
  app.run.uninstall = uninstall;
  if (!options.installDir.empty()) app.attempt.installPath = app.run.dirSwitch = options.installDir;
  if (options.languageIndex > 0) app.language.index = options.languageIndex;
  if (options.noIcons) app.welcome.optionShortcut = false;
  app.run.noLaunch = options.noLaunch || options.mode == RunMode::Silent;
  app.run.silent = options.mode == RunMode::Silent;
  app.run.log = &log;
  app.run.writeUninstaller = WriteUninstallerCopy;
  StartFirstFrameDecoding(app);
  // COM for the window's shell calls, to the end. Starting it opens the window system
  // for this thread, tens of milliseconds: picture 0 decodes meanwhile.
  com = StartCom(COINIT_APARTMENTTHREADED);
  if (!CreateMainWindow(app)) {
    const DWORD error = GetLastError();
    const std::wstring text = L"Cannot create window\r\nWin32 error: " + DecimalText(error);
    LogLine(log, text);
    if (!app.run.silent) {
      const std::wstring shown = ReplaceAll(Localize(app, L"WindowFailed"), L"{code}", DecimalText(error));
      MessageBoxW(nullptr, shown.c_str(), config.appName.c_str(), MB_ICONERROR);
    }
    exitCode = 1;
  } else {
    if (app.run.silent) StartInstall(app);
    exitCode = RunMessageLoop();
    // Without a command line the process keeps its old answer (0 for a closed window).
    if (options.anySwitch) exitCode = app.run.exitCode;
  }
  return exitCode;
}

int RunVerySilent(const InstallerConfig& config, const CommandLineOptions& options, RunLog& log) {
  const UniqueComSession com = StartCom(COINIT_APARTMENTTHREADED);
  const InstallerConfig settings = UnattendedSettings(config, options);
  const RoomVerdict room =
      CheckRoomForPayload(settings, GetModuleHandleW(nullptr), ResolveJobPath(settings.defaultDir));
  if (!room.enough) {
    LogLine(log, FailureLogText(RoomFailure(room)));
    return kExitFailed;
  }
  const UnattendedOutcome outcome = RunInstallWithoutWindow(settings, log, WriteUninstallerCopy);
  if (!outcome.success) {
    LogLine(log, L"Installation failed: " + FailureLogText(outcome.failure));
    return kExitFailed;
  }
  LogLine(log, L"Installed");
  return kExitInstalled;
}

// First step of an uninstall, run from the install folder: the program cannot delete its
// own file, so a copy in a private temporary folder does the work and reports the exit
// code back through a pipe; the copy deletes this file once this process has ended.
int StartUninstallCopy(const std::wstring& commandLine, RunLog& log) {
  const std::wstring self = OwnPath();
  const std::wstring folder = CreateAttemptFolder(IsProcessElevated());
  const std::wstring copy = folder + kUninstallerFileName;
  UniqueHandle heldCopy;
  if (folder.empty() || !OwnImage() || !CopyHeldFile(OwnImage().get(), copy, heldCopy)) {
    LogLine(log, L"Cannot copy the uninstaller to the temporary folder");
    return kExitFailed;
  }
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  UniqueHandle reader;
  UniqueHandle writeEnd;
  UniqueHandle selfHandle;
  if (!CreatePipe(reader.put(), writeEnd.put(), &inherit, 0) ||
      !DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), selfHandle.put(),
                       SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0)) {
    LogLine(log, L"Cannot prepare the uninstaller copy");
    return kExitFailed;
  }
  SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0);
  std::wstring line = L"\"" + copy + L"\" " + commandLine + L" \"/DIR=" + FolderOf(self) + L"\" /UNINSTALLCOPY=" +
                      DecimalText(reinterpret_cast<uintptr_t>(selfHandle.get())) + L":" +
                      DecimalText(reinterpret_cast<uintptr_t>(writeEnd.get()));
  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION process = {};
  const BOOL started =
      CreateProcessW(copy.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  const DWORD startError = GetLastError();
  // Only the copy holds these now: the pipe reports its end when the copy's write end goes.
  writeEnd.reset();
  selfHandle.reset();
  if (!started) {
    LogLine(log, L"Cannot start the uninstaller copy (error " + DecimalText(startError) + L")");
    RemoveFolderTree(folder);
    return kExitFailed;
  }
  AllowSetForegroundWindow(process.dwProcessId);
  UniqueHandle copyProcess(process.hProcess);
  UniqueHandle(process.hThread).reset();
  DWORD exitCode = 0;
  DWORD read = 0;
  if (!ReadFile(reader.get(), &exitCode, sizeof(exitCode), &read, nullptr) || read != sizeof(exitCode)) {
    // The copy ended without a word: its own exit code is all there is.
    WaitForSingleObject(copyProcess.get(), INFINITE);
    if (!GetExitCodeProcess(copyProcess.get(), &exitCode) || exitCode == kExitInstalled) exitCode = kExitFailed;
  }
  return static_cast<int>(exitCode);
}

bool ParseCopyHandles(const std::wstring& text, HANDLE& original, HANDLE& pipe) {
  const size_t colon = text.find(L':');
  if (colon == std::wstring::npos) return false;
  original = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::wcstoull(text.c_str(), nullptr, 10)));
  pipe = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::wcstoull(text.c_str() + colon + 1, nullptr, 10)));
  return original && pipe;
}

// The copy in the temporary folder: removes the installation, tells the original how it
// went, then deletes the original uninstall.exe and the install folder when empty.
int RunUninstallCopy(HINSTANCE instance, const InstallerConfig& config, const CommandLineOptions& options,
                     RunLog& log) {
  HANDLE originalHandle = nullptr;
  HANDLE pipeHandle = nullptr;
  if (!ParseCopyHandles(options.uninstallCopyHandles, originalHandle, pipeHandle)) return kExitBadCommandLine;
  UniqueHandle original(originalHandle);
  UniqueHandle pipe(pipeHandle);
  const std::wstring folder = options.installDir;
  if (GetFileType(pipe.get()) != FILE_TYPE_PIPE || !IsRecordedUninstaller(config, original.get(), folder)) {
    LogLine(log, L"Switch /UNINSTALLCOPY= refused: the caller is not the uninstaller of the recorded install folder");
    return kExitBadCommandLine;
  }
  std::vector<InstalledEntry> entries;
  LoadUninstallList(folder, entries);
  bool folderIsOurs = false;
  for (const InstalledEntry& entry : entries) folderIsOurs = folderIsOurs || (entry.kind == EntryKind::Folder && entry.path == L".");

  InstallerConfig settings = config;
  settings.defaultDir = folder;
  int exitCode = kExitFailed;
  if (options.mode == RunMode::VerySilent) {
    const UnattendedOutcome outcome = RunInstallWithoutWindow(settings, log, nullptr, true);
    LogLine(log, outcome.success ? L"Uninstalled" : L"Uninstall failed: " + FailureLogText(outcome.failure));
    exitCode = outcome.success ? kExitInstalled : kExitFailed;
  } else {
    CommandLineOptions windowOptions = options;
    windowOptions.anySwitch = true;  // the original was started with /UNINSTALL: exit codes count
    exitCode = RunWithWindow(instance, settings, windowOptions, log, true);
  }
  const DWORD code = static_cast<DWORD>(exitCode);
  DWORD written = 0;
  WriteFile(pipe.get(), &code, sizeof(code), &written, nullptr);
  if (exitCode != kExitInstalled) return exitCode;

  // The original's file is free once its process has ended.
  WaitForSingleObject(original.get(), kOriginalExitWaitMs);
  RemovalRoot root;
  std::wstring rootError;
  if (!OpenRemovalRoot(folder, root, rootError)) {
    LogLine(log, rootError);
    return exitCode;
  }
  const ULONGLONG deadline = GetTickCount64() + kDeleteRetryMs;
  RemovalResult removed = RemoveInsideFolder(root, kUninstallerFileName);
  while (removed.outcome == RemovalOutcome::kFailed && GetTickCount64() < deadline) {
    Sleep(kDeleteRetryStepMs);
    removed = RemoveInsideFolder(root, kUninstallerFileName);
  }
  if (!IsRemovedOrGone(removed)) LogLine(log, RemovalLogText(removed));
  if (folderIsOurs) RemoveDirectoryW(root.folder.c_str());  // only when nothing of the person's is left
  // This copy goes at the next start of the system; nothing else can delete a running program.
  const std::wstring self = OwnPath();
  MoveFileExW(self.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  MoveFileExW(FolderOf(self).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  return exitCode;
}

int Run(HINSTANCE instance, const wchar_t* commandLine) {
  const ParsedCommandLine parsed = ParseCommandLine(commandLine ? commandLine : L"");
  const CommandLineOptions& options = parsed.options;
  RunLog log;
  std::vector<std::wstring> settingNotes;
  const InstallerConfig config = LoadConfig(instance, &settingNotes);
  if (!options.logPath.empty()) {
    std::wstring reason;
    // A log that was asked for and cannot be written is a bad command line. Without a
    // silent switch somebody is watching: the box says which file and why.
    if (!OpenRunLog(log, options.logPath, reason, !options.uninstallCopyHandles.empty())) {
      if (options.mode == RunMode::Window && options.uninstallCopyHandles.empty()) {
        ShowLogRefusal(config, options, reason);
      }
      return kExitBadCommandLine;
    }
  }
  LogLine(log, L"Command line: " + std::wstring(commandLine ? commandLine : L""));
  if (!parsed.ok) {
    LogLine(log, parsed.error);
    return Finish(log, kExitBadCommandLine);
  }

  LogLine(log, L"Product: " + config.appName + L" " + config.appVersion + L", mode: " + ModeName(options.mode));
  for (const std::wstring& note : settingNotes) LogLine(log, L"Setting ignored: " + note);

  // The original uninstaller holds the product's mutex for its copy.
  if (!options.uninstallCopyHandles.empty()) {
    const UniqueComSession com = StartCom(COINIT_APARTMENTTHREADED);
    return Finish(log, RunUninstallCopy(instance, config, options, log));
  }

  InstanceGuard instanceGuard;
  ClaimInstance(instanceGuard, config);
  if (instanceGuard.squatted) {
    LogLine(log, L"The single-instance object " + InstanceMutexName(config) +
                     L" was made by someone else (another owner or access list): going on without the guarantee");
  }
  if (!instanceGuard.first) {
    LogLine(log, L"Another installer of " + config.appName + L" is already running");
    // The first one's window comes forward, so a second double-click is not lost.
    if (options.mode == RunMode::Window) BringInstallerWindowForward(config.appName);
    return Finish(log, kExitAlreadyRunning);
  }

  if (options.uninstall || HasRcData(instance, kUninstallerMarkerId)) {
    const UniqueComSession com = StartCom(COINIT_APARTMENTTHREADED);
    return Finish(log, StartUninstallCopy(commandLine ? commandLine : L"", log));
  }
  // Without a window nobody can correct a refused folder: the same checks as for a typed
  // folder, before anything is written. A window shows the folder and refuses it at
  // Install Now, as it does a typed one.
  CommandLineOptions checked = options;
  if (checked.mode != RunMode::Window) {
    const bool named = !checked.installDir.empty();
    const FolderOrigin origin = named ? FolderOrigin::kCommandLine : FolderOrigin::kSettings;
    const std::wstring folder = named ? checked.installDir : ResolveInstallPath(RawInstallPath(config));
    const FolderCheck check = CheckInstallFolder(ResolveJobPath(folder), origin);
    if (check.verdict != FolderVerdict::kAccepted) {
      LogLine(log, FolderRefusalLogLine(folder, origin, check));
      return Finish(log, FolderRefusalExitCode(origin));
    }
    checked.installDir = check.folder;
    // A folder that other users can change, and that holds what is not ours, is refused
    // before anything is written: the uninstaller would later run elevated from there.
    std::wstring accessLog;
    if (!IsExistingFolderAcceptable(config, checked.installDir, accessLog)) {
      LogLine(log, accessLog);
      return Finish(log, FolderRefusalExitCode(origin));
    }
  }
  const int exitCode = checked.mode == RunMode::VerySilent ? RunVerySilent(config, checked, log)
                                                             : RunWithWindow(instance, config, checked, log);
  return Finish(log, exitCode);
}

}  // namespace
}  // namespace tarvendo

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  // Before anything else can load a DLL: the folder the installer was started from
  // (often Downloads) must never supply one. Delay-loaded DLLs come after this.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  using namespace tarvendo;
  HoldOwnImage();
  ApplyDpiAwareness();

  const int exitCode = Run(instance, commandLine);
  return exitCode;
}
