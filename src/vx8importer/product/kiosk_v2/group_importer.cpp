#include "vx8importer/product/kiosk_v2/group_importer.h"

#include <fmt/format.h>

#include "vx8importer/product/kiosk_common/conversions.h"
#include "vx8importer/product/kiosk_v2/conversions.h"
#include "vx8importer/product/kiosk_v2/repositories.h"

namespace kiosk_v2 {
namespace {

using kiosk_common::GroupForm;
using kiosk_common::PolicyImporter;
using kiosk_common::VX10QJ5Group;

// QJ4 groups keep their settings undecoded in `qj4_vpacks`; their platform
// group is always a "KIOSK" one.
constexpr GroupForm<VX10QJ4Group> kQJ4Groups{
    .repository = kGroupQJ4Repository,
    .convert = &ToVX10Qj4Group,
    .create_policy = &PolicyImporter::CreateQJ4GroupPolicy,
    .to_vantor_group = &ToVantorGroup,
};

// The four entries must agree on the stored type, VX10QJ5Group: what convert returns is what the
// repository and to_vantor_group work with.
constexpr GroupForm<VX10QJ5Group> kQJ5Groups{
    .repository = kGroupQJ5Repository,
    .convert = &kiosk_common::ToVX10Qj5Group,
    .create_policy = &PolicyImporter::CreateQJ5GroupPolicy,
    .to_vantor_group = &kiosk_common::ToVantorGroup,
};

}  // namespace

GroupImporter::GroupImporter(std::string product_type, std::string root_account_id, const mongodb::Client& client,
                             std::shared_ptr<const PolicyImporter> policy_importer)
    : product_type_(std::move(product_type)),
      qj4_groups_(kQJ4Groups, root_account_id, client, policy_importer),
      qj5_groups_(kQJ5Groups, std::move(root_account_id), client, std::move(policy_importer)) {}

Result<vx8importer::RecordOutcome> GroupImporter::Check(const kiosk_common::VX8Group& group) const {
  if (group.ProductType == "QJ5") return qj5_groups_.Check(group);
  if (group.ProductType == "KIOSK") return qj4_groups_.Check(group);
  return Fail(fmt::format("unknown product type: {}", group.ProductType));
}

Result<vx8importer::RecordOutcome> GroupImporter::Send(const kiosk_common::VX8Group& group) const {
  if (group.ProductType == "QJ5") return qj5_groups_.Send(group, product_type_);
  return qj4_groups_.Send(group, product_type_);
}

kiosk_common::GroupLookup GroupImporter::Lookup(const kiosk_common::VX8Group& group) const {
  if (group.ProductType == "QJ5") return qj5_groups_.Lookup(group);
  if (group.ProductType == "KIOSK") return qj4_groups_.Lookup(group);
  return {};
}

std::unique_ptr<const kiosk_common::GroupImporter> NewGroupImporter(
    std::string product_type, std::string root_account_id, const mongodb::Client& client,
    std::shared_ptr<const PolicyImporter> policy_importer) {
  if (client.get() == nullptr) return nullptr;
  return std::make_unique<const GroupImporter>(std::move(product_type), std::move(root_account_id), client,
                                               std::move(policy_importer));
}

}  // namespace kiosk_v2
