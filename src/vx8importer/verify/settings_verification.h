#pragma once

// The settings steps of a verification: each settings importer, built for
// a verification, prepares what its import writes, and each document is
// compared with the target's by the keys that write sets
// (mongodb::StoredComparison). Nothing is written, no cache key flushed and
// the setup service is not called.

#include <string>

#include "common/mongodb/client.h"
#include "common/redis/client.h"
#include "errors/error.h"
#include "vx8importer/clients/vantor_setup_client.h"
#include "vx8importer/run/version_gate.h"
#include "vx8importer/verify/verification.h"

namespace vx8importer {

// The root account's registration-code document, when the backup carries a
// code: missing when the account has no such document.
Result<Verification> VerifyRegcode(const std::string& data_folder, const mongodb::Client& mongo,
                                   const redis::Client& redis);
// The mail settings in the form of `generation`: the root account's
// `email_config` and its general configuration entry.
Result<Verification> VerifyMailSettings(const std::string& data_folder, const mongodb::Client& mongo,
                                        TargetGeneration generation);
// The secure-connection keys of the root account's `onp_config`: the custom
// domain (or server address) with the option, and the device API.
Result<Verification> VerifySecureConnection(const std::string& data_folder, const mongodb::Client& mongo,
                                            const VantorSetupClient& setup);

}  // namespace vx8importer
