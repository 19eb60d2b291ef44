#pragma once

// Imports the kiosk groups of targets older than 10.0.2508: every group, of
// either model, into `groups` with a policy named after the group itself and
// its settings decoded, then its platform group. The steps are
// kiosk_common::GroupPath's.

#include <memory>
#include <string>

#include "common/mongodb/client.h"
#include "errors/error.h"
#include "vx8importer/product/kiosk/conversions.h"
#include "vx8importer/product/kiosk_common/group_import.h"
#include "vx8importer/product/kiosk_common/policy_importer.h"

namespace kiosk {

class GroupImporter final : public kiosk_common::GroupImporter {
 public:
  // `product_type` is the owning device importer's ("KIOSK" or "QJ5"), for
  // the log lines. Takes collection handles only; the client must outlive it.
  GroupImporter(std::string product_type, std::string root_account_id, const mongodb::Client& client,
                std::shared_ptr<const kiosk_common::PolicyImporter> policy_importer);

  // Every group, whatever its product type, takes the one path.
  Result<vx8importer::RecordOutcome> Check(const kiosk_common::VX8Group& group) const override;
  Result<vx8importer::RecordOutcome> Send(const kiosk_common::VX8Group& group) const override;
  kiosk_common::GroupLookup Lookup(const kiosk_common::VX8Group& group) const override;

 private:
  std::string product_type_;
  kiosk_common::GroupPath<VX10Group> groups_;
};

// The group importer, or none when the client holds no connection.
std::unique_ptr<const kiosk_common::GroupImporter> NewGroupImporter(
    std::string product_type, std::string root_account_id, const mongodb::Client& client,
    std::shared_ptr<const kiosk_common::PolicyImporter> policy_importer);

}  // namespace kiosk
