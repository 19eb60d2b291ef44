#pragma once

// A verification (-verify): after the run's own checks (the console's
// initialisation, the backup extracted into the private work folder, its
// metadata and the target's release), every step a real run takes is taken
// again with importers built for a verification: each prepares what its
// import would write, and that is compared with what the target holds. In
// the import's order: the registration code, the mail settings, the
// product inventory (every record's documents, inventory_verification.h;
// each vpack file's object, by its size and the ETag the upload would have
// given it) and the secure connection. Nothing is written anywhere: no
// document, cache key, object or setup call.
//
// A step that cannot be checked is logged ("Failed to verify", with the step
// and its error) and counted as failed in the summary; the later steps
// still run, so one report tells everything that can be known.

#include <cstdint>
#include <string>

#include "common/mongodb/client.h"
#include "common/options/options.h"
#include "common/redis/client.h"
#include "vx8importer/clients/vantor_setup_client.h"
#include "vx8importer/run/version_gate.h"
#include "vx8importer/verify/verify_summary.h"

namespace vx8importer {

// What a verification reads, all of it owned by the run.
struct VerifyTarget {
  const mongodb::Client& mongo;
  const redis::Client& redis;
  const VantorSetupClient& setup;
  const options::AWSS3Options& s3;
  // The run's numOfWorkers: the inventory's records are compared on that many
  // workers, within the import's ceiling.
  std::uint64_t workers = 1;
};

// Verifies the backup extracted into `extraction_folder` against the target
// of `generation`.
VerifySummary VerifyMigration(const std::string& extraction_folder, TargetGeneration generation,
                              const VerifyTarget& target);

}  // namespace vx8importer
