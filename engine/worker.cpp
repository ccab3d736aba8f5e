#include <system_error>

#include "engine/install_job.h"
#include "engine/uninstaller.h"

namespace tarvendo {

constexpr wchar_t kWorkerStartFailed[] = L"Cannot start installation thread";

void StartInstallWorker(InstallJob& job) {
  try {
    job.worker = std::thread([&job] {
      if (job.uninstall) {
        RunUninstall(job);
      } else if (job.config.stubMode) {
        RunStubInstall(job);
      } else {
        RunEmbeddedInstall(job);
      }
    });
  } catch (const std::system_error&) {
    // No worker means no message would ever come: report the failed attempt ourselves.
    ReportFinished(job, false, kWorkerStartFailed);
  }
}

}  // namespace tarvendo
