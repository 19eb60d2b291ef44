#pragma once

// The run's three settings steps (registration code, mail settings, secure
// connection), each built and run one way, whether it writes or only reads
// and checks (Pass::kPreview), with the failures worded as the run words
// them ("import regcode: ...", "import SMTP settings: ...", "import secure
// config: ..."). A real run checks all three ahead (CheckAll), before its
// first write, and then runs each at its place in the run, with what the
// check read of the backup's files (settings_files.h): a settings or
// certificate file that cannot be read, a record that does not decode, a
// blank server address or a target without its configuration fail the run
// with nothing written.

#include <memory>
#include <string>

#include "common/mongodb/client.h"
#include "common/redis/client.h"
#include "errors/error.h"
#include "vx8importer/clients/vantor_setup_client.h"
#include "vx8importer/pass.h"
#include "vx8importer/settings/settings_files.h"
#include "vx8importer/run/version_gate.h"

namespace vx8importer {

class SettingsSteps {
 public:
  // `data_folder` is the backup's data folder; the clients must outlive the
  // steps.
  SettingsSteps(std::string data_folder, TargetGeneration generation, const mongodb::Client& mongo_client,
                const redis::Client& redis_client, const VantorSetupClient& setup_client)
      : files_(std::make_shared<SettingsFiles>(std::move(data_folder))), generation_(generation),
        mongo_client_(mongo_client), redis_client_(redis_client), setup_client_(setup_client) {}

  Status ImportRegcode(Pass pass) const;
  // In the form the target's generation takes.
  Status ImportMailSettings(Pass pass) const;
  Status ImportSecureConnection(Pass pass) const;

  // All three as a preview, in the run's order: every record read and
  // checked, nothing written; the first failure ends it.
  Status CheckAll() const;

 private:
  // Shared by every step: what CheckAll read of the backup is what the steps
  // write.
  std::shared_ptr<SettingsFiles> files_;
  TargetGeneration generation_;
  const mongodb::Client& mongo_client_;
  const redis::Client& redis_client_;
  const VantorSetupClient& setup_client_;
};

}  // namespace vx8importer
