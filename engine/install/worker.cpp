#include "engine/install/install_job.h"
#include "engine/uninstall/uninstaller.h"

namespace tarvendo {
namespace {

DWORD WINAPI RunJob(void* parameter) {
  InstallJob& job = *static_cast<InstallJob*>(parameter);
  if (job.uninstall) {
    RunUninstall(job);
  } else if (job.config.stubMode) {
    RunStubInstall(job);
  } else {
    RunEmbeddedInstall(job);
  }
  return 0;
}

}  // namespace

void StartInstallWorker(InstallJob& job) {
  job.worker.reset(CreateThread(nullptr, 0, RunJob, &job, 0, nullptr));
  // No worker means no message would ever come: report the failed attempt ourselves.
  if (!job.worker) ReportFailed(job, SystemFailure(FailureReason::kWorkerNotStarted, GetLastError()));
}

}  // namespace tarvendo
