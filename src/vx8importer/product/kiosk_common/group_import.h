#pragma once

// The steps of a kiosk group's import, shared by both target generations.
// The device importer reads the record; a generation's GroupImporter hands
// the group to the path of its form: a GroupPath over the form's document,
// conversion, collection, group policy and platform group (GroupForm).
//
// A path refuses a group already stored under the root account ("group with
// ID <id> already exists"), makes the group policy when the group has
// settings, stores the kiosk group and then its platform group. Nothing
// stored is undone when a later step fails. A preview stops after the
// lookup and writes nothing.

#include <fmt/format.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "common/document/codec.h"
#include "common/mongodb/client.h"
#include "errors/error.h"
#include "logger/logger.h"
#include "vx8importer/inventory/import_outcome.h"
#include "vx8importer/product/kiosk_common/kiosk_repository.h"
#include "vx8importer/product/kiosk_common/policy_importer.h"
#include "vx8importer/product/kiosk_common/vx8_group.h"
#include "vx8importer/product/vantor/group.h"
#include "vx8importer/product/vantor/group_repository.h"

namespace kiosk_common {

// Where a group would be stored and the keys its lookup finds it by, for
// what a preview keeps of the groups before (vx8importer::PreviewLedger).
struct GroupLookup {
  const char* collection = nullptr;  // in `pmp_device`; none for a group no form takes
  Result<document::Bson> filter;
  std::string group_id;
};

// The refusal of a group the target holds already.
inline errors::Error GroupAlreadyExists(std::string_view group_id) {
  return errors::Error(fmt::format("group with ID {} already exists", group_id), errors::Kind::kAlreadyExists);
}

// A generation's kiosk groups, in the two steps of the second phase: `Check`,
// the lookup of a group read under the backup's form, and `Send`, the writes
// of a group that passed. Each hands the group to the path of its form.
class GroupImporter {
 public:
  virtual ~GroupImporter() = default;
  // Whether the group is to be written: kImported, or why not.
  virtual Result<vx8importer::RecordOutcome> Check(const VX8Group& group) const = 0;
  virtual Result<vx8importer::RecordOutcome> Send(const VX8Group& group) const = 0;
  // The lookup Check makes; needs no store.
  virtual GroupLookup Lookup(const VX8Group& group) const = 0;
};

// One stored form of a kiosk group. The document has `GroupId`, `AccountId`
// and `PolicyId`.
template <document::Record Group>
struct GroupForm {
  RepositoryDescription<Group> repository;
  Group (*convert)(const VX8Group& group);
  Result<std::string> (PolicyImporter::*create_policy)(const VX8Group& group) const;
  vantor::Group (*to_vantor_group)(const Group& stored);
};

template <document::Record Group>
class GroupPath {
 public:
  // Takes collection handles only. The client must outlive the path.
  GroupPath(const GroupForm<Group>& form, std::string root_account_id, const mongodb::Client& client,
            std::shared_ptr<const PolicyImporter> policy_importer)
      : form_(form),
        root_account_id_(std::move(root_account_id)),
        repository_(NewKioskRepository(client, form.repository)),
        vantor_group_repository_(vantor::NewGroupRepository(client)),
        policy_importer_(std::move(policy_importer)) {}

  // Refuses a group already stored under the root account.
  Result<vx8importer::RecordOutcome> Check(const VX8Group& group) const {
    const Group stored = Convert(group);
    if (repository_.Existed(stored)) return Fail(GroupAlreadyExists(stored.GroupId));
    return vx8importer::RecordOutcome::kImported;
  }

  GroupLookup Lookup(const VX8Group& group) const {
    const Group stored = Convert(group);
    return GroupLookup{form_.repository.collection, repository_.EncodeLookup(stored), stored.GroupId};
  }

  // Writes the group; `product_type` is the importer's, for the log lines.
  Result<vx8importer::RecordOutcome> Send(const VX8Group& group, std::string_view product_type) const {
    Group stored = Convert(group);
    if (group.Settings && !group.Settings->empty()) {
      Result<std::string> policy_id = (*policy_importer_.*form_.create_policy)(group);
      if (!policy_id) return FailWrap("failed to create group policy", policy_id.error());
      logger::Info("Imported group configuration",
                   {logger::String("productType", product_type), logger::String("groupName", group.Name)});
      stored.PolicyId = std::move(*policy_id);
    }

    if (Status inserted = repository_.InsertOne(stored); !inserted) {
      return FailWrap("failed to insert group", inserted.error());
    }
    if (Status inserted = vantor_group_repository_.InsertOne(form_.to_vantor_group(stored)); !inserted) {
      return FailWrap("failed to insert Vantor group", inserted.error());
    }
    logger::Info("Imported group", {logger::String("productType", product_type), logger::String("groupName", group.Name)});
    return vx8importer::RecordOutcome::kImported;
  }

 private:
  Group Convert(const VX8Group& group) const {
    Group stored = form_.convert(group);
    stored.AccountId = root_account_id_;
    return stored;
  }

  GroupForm<Group> form_;
  std::string root_account_id_;
  KioskRepository<Group> repository_;
  vantor::GroupRepository vantor_group_repository_;
  std::shared_ptr<const PolicyImporter> policy_importer_;
};

}  // namespace kiosk_common
