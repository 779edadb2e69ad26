/*
 * Takes the folder's mutex at start-up, trying again while another holder may still be ending, and
 * reports a final refusal in the start-up error file.
 */
#include "daemon/core/folder_claim.h"

#include "common/single_instance.h"
#include "daemon/core/startup_error.h"

namespace quelora {
namespace {

constexpr double kClaimRetrySeconds = 0.1;

}  // namespace

platform::MutexClaim claim_daemon_folder(platform::NamedMutexes& mutexes, platform::Clock& clock,
                                         const SharedFiles& files) {
  const std::string name = single_instance_mutex_name(kDaemonInstance, files.base_dir);
  const double deadline = clock.steady() + kFolderClaimWaitSeconds;
  platform::MutexClaim claim = mutexes.try_take(name);
  // Only held_elsewhere is worth waiting for; other outcomes return at once. Tries 0.1 s apart
  // make about thirty within the 3 s.
  while (claim.outcome == platform::MutexClaim::Outcome::held_elsewhere && clock.steady() < deadline) {
    clock.sleep(kClaimRetrySeconds);
    claim = mutexes.try_take(name);
  }
  if (claim.outcome == platform::MutexClaim::Outcome::held_elsewhere) {
    report_startup_failure(files, kDaemonAlreadyRunningError);
  }
  return claim;
}

}  // namespace quelora
