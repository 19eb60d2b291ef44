#pragma once

// Imports the kiosk groups of current targets: a QJ4 group into `qj4_groups`
// with its settings kept undecoded, a QJ5 group into `groups` with its
// settings decoded, each with its platform group. The group's own product
// type chooses the form. The steps are kiosk_common::GroupPath's.

#include <memory>
#include <string>

#include "common/mongodb/client.h"
#include "errors/error.h"
#include "vx8importer/product/kiosk_common/group_import.h"
#include "vx8importer/product/kiosk_common/policy_importer.h"
#include "vx8importer/product/kiosk_common/vx10_qj5_group.h"
#include "vx8importer/product/kiosk_common/vx8_group.h"
#include "vx8importer/product/kiosk_v2/vx10_qj4_group.h"

namespace kiosk_v2 {

class GroupImporter final : public kiosk_common::GroupImporter {
 public:
  // `product_type` is the owning device importer's ("KIOSK" or "QJ5"), for
  // the log lines. Takes collection handles only; the client must outlive it.
  GroupImporter(std::string product_type, std::string root_account_id, const mongodb::Client& client,
                std::shared_ptr<const kiosk_common::PolicyImporter> policy_importer);

  // By the group's product type: "QJ5" or "KIOSK"; anything else fails
  // ("unknown product type: <type>").
  Result<vx8importer::RecordOutcome> Check(const kiosk_common::VX8Group& group) const override;
  Result<vx8importer::RecordOutcome> Send(const kiosk_common::VX8Group& group) const override;
  kiosk_common::GroupLookup Lookup(const kiosk_common::VX8Group& group) const override;

 private:
  std::string product_type_;
  kiosk_common::GroupPath<VX10QJ4Group> qj4_groups_;
  kiosk_common::GroupPath<kiosk_common::VX10QJ5Group> qj5_groups_;
};

// The group importer, or none when the client holds no connection.
std::unique_ptr<const kiosk_common::GroupImporter> NewGroupImporter(
    std::string product_type, std::string root_account_id, const mongodb::Client& client,
    std::shared_ptr<const kiosk_common::PolicyImporter> policy_importer);

}  // namespace kiosk_v2
