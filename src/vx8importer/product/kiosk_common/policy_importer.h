#pragma once

// Turns the settings of a backup kiosk group or device into the target's
// policy documents: a policy in `policies` with one decoded configuration per
// setting in `policy_configurations` (QJ5 groups and devices, QJ4 groups on
// targets older than 10.0.2508), or, for QJ4 groups and devices of newer
// targets, the settings kept undecoded in `qj4_vpacks`. One importer serves
// the group and the device importer of one model.
//
// Nothing stored is removed on failure: when the configurations fail, the
// policy stored just before stays, and no `policyId` is handed out.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/document/bson.h"
#include "common/mongodb/client.h"
#include "common/mongodb/collection_ops.h"
#include "errors/error.h"
#include "vx8importer/product/kiosk_common/policy_configurations.h"
#include "vx8importer/product/kiosk_common/policy_repositories.h"
#include "vx8importer/product/kiosk_common/vx8_group.h"
#include "vx8importer/product/kiosk_common/vx8_kiosk.h"

namespace kiosk_common {

// A configuration list built and encoded ahead of its insert: why it could
// not be built, or its documents (or why they could not be encoded).
using ConfigurationsAhead = Result<mongodb::EncodedDocuments>;

// A policy built ahead of its insert, in the form it is stored in: its
// identifier, its document and its configurations (each holding why it
// could not be built, if it could not). A group's policy and a device's
// alike: neither needs a store.
struct PolicyAhead {
  Result<std::string> policy_id;
  Result<document::Bson> policy;
  ConfigurationsAhead configurations;
  bool undecoded = false;  // the configurations go to `qj4_vpacks`
};

class PolicyImporter {
 public:
  PolicyImporter(PolicyRepository policy_repository,
                 PolicyConfigurationsRepository configurations_repository,
                 QJ4PolicyConfigurationsRepository qj4_configurations_repository);

  // A group's policy, in the form of the group's generation and model:
  //
  // The policy of a QJ5 group, named "Policy of Group <name>", with its
  // settings decoded into `policy_configurations`.
  static PolicyAhead PrepareQJ5GroupPolicy(const VX8Group& group, std::string_view root_account_id);
  // The policy of a QJ4 group, named as above, for "windows", with its
  // settings in `qj4_vpacks` owned by the policy.
  static PolicyAhead PrepareQJ4GroupPolicy(const VX8Group& group, std::string_view root_account_id);
  // Targets older than 10.0.2508, both models: the policy is named after the
  // group itself and its settings are decoded into `policy_configurations`.
  static PolicyAhead PrepareGroupPolicy(const VX8Group& group, std::string_view root_account_id);
  // Stores the group's policy and then its configurations. Gives the
  // `policyId`.
  Result<std::string> CreateGroupPolicy(const PolicyAhead& ahead) const;

  // A device's settings are made ahead of the device's turn too, on another
  // thread; what could not be made fails the step below that needs it, at
  // its turn.
  //
  // The policy of a device, named "Instance Policy for Instance ID:
  // <deploymentId>", made even when the device has no settings, stamped
  // with two successive readings of the clock, with the device's settings
  // decoded into `policy_configurations`.
  static PolicyAhead PrepareInstancePolicy(const VX8Kiosk& kiosk, std::string_view root_account_id);
  // The configurations a QJ4 device `device_id` of a current target owns.
  static ConfigurationsAhead PrepareQJ4DeviceConfigurations(const VX8Kiosk& kiosk, std::string_view device_id,
                                                            std::string_view root_account_id);

  // Stores the device's policy and then its configurations. Gives the
  // `policyId`.
  Result<std::string> CreateInstancePolicy(const PolicyAhead& ahead) const;
  // A QJ4 device of a current target has no policy: its settings go to
  // `qj4_vpacks`, owned by the device.
  Status CreateQJ4InstancePolicy(const ConfigurationsAhead& configurations) const;

  // For a preview: the failure CreateInstancePolicy or
  // CreateQJ4InstancePolicy would meet in what was made ahead (a policy or
  // configurations that could not be made), with the same text.
  static Status CheckAhead(const PolicyAhead& ahead);
  static Status CheckAhead(const ConfigurationsAhead& configurations);

 private:
  enum class ConfigurationForm { kDecoded, kUndecoded };
  struct GroupPolicyForm;

  static PolicyAhead PrepareGroupPolicyIn(const GroupPolicyForm& form, const VX8Group& group,
                                          std::string_view root_account_id);
  // Stores the policy, then its configurations; `subject` ("group" or
  // "instance") names what failed.
  Result<std::string> StorePolicy(const PolicyAhead& ahead, std::string_view subject) const;

  PolicyRepository policy_repository_;
  PolicyConfigurationsRepository configurations_repository_;
  QJ4PolicyConfigurationsRepository qj4_configurations_repository_;
};

// The importer on the three collections of `pmp_device`, or none when the
// client holds no connection. The client must outlive it.
std::shared_ptr<const PolicyImporter> NewPolicyImporter(const mongodb::Client& client);

}  // namespace kiosk_common
