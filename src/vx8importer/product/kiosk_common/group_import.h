#pragma once

// The steps of a kiosk group's import, shared by both target generations.
// The device importer reads the record; the GroupImporter hands the group to
// the path its generation's routes give its product type: a FormPath over
// the form's document, conversion, collection, group policy and platform
// group (GroupForm).
//
// A path refuses a group already stored under the root account ("group with
// ID <id> already exists"), makes the group policy when the group has
// settings, stores the kiosk group and then its platform group. Nothing
// stored is undone when a later step fails: the device importer notes the
// group in the journal of the records in flight, for the next run to remove
// what it left. A preview stops after the lookup and writes nothing.

#include <fmt/format.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/document/bson.h"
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

// The refusal of a group the target holds already.
inline errors::Error GroupAlreadyExists(std::string_view group_id) {
  return errors::Error(fmt::format("group with ID {} already exists", group_id), errors::Kind::kAlreadyExists);
}

// A group's documents, each built ahead of its turn or holding why it could
// not be.
struct GroupDocuments {
  const char* collection = nullptr;  // the group's, in `pmp_device`
  std::string group_id;              // the group's own identifier
  Result<document::Bson> lookup;     // its identifying keys
  std::optional<PolicyAhead> policy;  // a group with settings
  Result<document::Bson> group;      // pointing at that policy
  Result<document::Bson> platform_group;
  Result<document::Bson> platform_group_keys;  // the platform group's account and `groupID`
};

// The steps of one stored form of a group: the documents built ahead, then,
// in the second phase, `Check`, the lookup, and `Send`, the writes of a group
// that passed.
class GroupPath {
 public:
  virtual ~GroupPath() = default;
  // Touches only what the path was built with.
  virtual GroupDocuments Prepare(const VX8Group& group) const = 0;
  // Whether the group is to be written: kImported, or why not.
  virtual Result<vx8importer::RecordOutcome> Check(const GroupDocuments& documents) const = 0;
  // `product_type` is the importer's, for the log lines.
  virtual Result<vx8importer::RecordOutcome> Send(const VX8Group& group, const GroupDocuments& documents,
                                                  std::string_view product_type) const = 0;
};

// One stored form of a kiosk group. The document has `GroupId`, `AccountId`
// and `PolicyId`.
template <document::Record Group>
struct GroupForm {
  using Document = Group;
  RepositoryDescription<Group> repository;
  Group (*convert)(const VX8Group& group);
  PolicyAhead (*prepare_policy)(const VX8Group& group, std::string_view root_account_id);
  vantor::Group (*to_vantor_group)(const Group& stored);
};

// The platform group's identifying keys.
Result<document::Bson> PlatformGroupKeys(const vantor::Group& group);

template <document::Record Group>
class FormPath final : public GroupPath {
 public:
  // Takes collection handles only. The client must outlive the path.
  FormPath(const GroupForm<Group>& form, std::string root_account_id, const mongodb::Client& client,
           std::shared_ptr<const PolicyImporter> policy_importer)
      : form_(form),
        root_account_id_(std::move(root_account_id)),
        repository_(NewKioskRepository(client, form.repository)),
        vantor_group_repository_(vantor::NewGroupRepository(client)),
        policy_importer_(std::move(policy_importer)) {}

  GroupDocuments Prepare(const VX8Group& group) const override {
    Group stored = form_.convert(group);
    stored.AccountId = root_account_id_;
    GroupDocuments documents{.collection = form_.repository.collection,
                             .group_id = stored.GroupId,
                             .lookup = repository_.EncodeLookup(stored)};
    if (group.Settings && !group.Settings->empty()) {
      documents.policy = form_.prepare_policy(group, root_account_id_);
      // The group is stored only once its policy is, under this identifier.
      if (documents.policy->policy_id) stored.PolicyId = *documents.policy->policy_id;
    }
    documents.group = document::Encode(stored);
    const vantor::Group platform_group = form_.to_vantor_group(stored);
    documents.platform_group = document::Encode(platform_group);
    documents.platform_group_keys = PlatformGroupKeys(platform_group);
    return documents;
  }

  // Refuses a group already stored under the root account.
  Result<vx8importer::RecordOutcome> Check(const GroupDocuments& documents) const override {
    if (repository_.Existed(documents.lookup)) return Fail(GroupAlreadyExists(documents.group_id));
    return vx8importer::RecordOutcome::kImported;
  }

  Result<vx8importer::RecordOutcome> Send(const VX8Group& group, const GroupDocuments& documents,
                                          std::string_view product_type) const override {
    if (documents.policy) {
      if (Result<std::string> policy_id = policy_importer_->CreateGroupPolicy(*documents.policy); !policy_id) {
        return FailWrap("failed to create group policy", policy_id.error());
      }
      logger::Info("Imported group configuration",
                   {logger::String("productType", product_type), logger::String("groupName", group.Name)});
    }
    if (Status inserted = repository_.InsertOne(documents.group); !inserted) {
      return FailWrap("failed to insert group", inserted.error());
    }
    if (Status inserted = vantor_group_repository_.InsertOne(documents.platform_group); !inserted) {
      return FailWrap("failed to insert Vantor group", inserted.error());
    }
    logger::Info("Imported group", {logger::String("productType", product_type), logger::String("groupName", group.Name)});
    return vx8importer::RecordOutcome::kImported;
  }

 private:
  GroupForm<Group> form_;
  std::string root_account_id_;
  KioskRepository<Group> repository_;
  vantor::GroupRepository vantor_group_repository_;
  std::shared_ptr<const PolicyImporter> policy_importer_;
};

// Where a generation sends a group: to the path of its form for the group's
// own product type; a route without a product type takes every group.
struct GroupRoute {
  std::string_view product_type;
  std::unique_ptr<const GroupPath> (*make)(std::string root_account_id, const mongodb::Client& client,
                                           std::shared_ptr<const PolicyImporter> policy_importer);
};

// The route maker of the form `kForm` (a GroupForm constant).
template <const auto& kForm>
std::unique_ptr<const GroupPath> MakeFormPath(std::string root_account_id, const mongodb::Client& client,
                                              std::shared_ptr<const PolicyImporter> policy_importer) {
  using Group = typename std::remove_cvref_t<decltype(kForm)>::Document;
  return std::make_unique<const FormPath<Group>>(kForm, std::move(root_account_id), client,
                                                 std::move(policy_importer));
}

// A group's documents, and which of its generation's routes it takes; none
// when no route takes its product type.
struct PreparedGroupPath {
  std::size_t route = 0;
  GroupDocuments documents;
};

// The groups of one generation: each group goes to the path of its route.
class GroupImporter {
 public:
  // `product_type` is the owning device importer's ("KIOSK" or "QJ5"), for
  // the log lines. Takes collection handles only; the client must outlive it.
  GroupImporter(std::string product_type, std::span<const GroupRoute> routes, const std::string& root_account_id,
                const mongodb::Client& client, const std::shared_ptr<const PolicyImporter>& policy_importer);

  // Touches only what the importer was built with.
  std::optional<PreparedGroupPath> Prepare(const VX8Group& group) const;
  // A group whose product type no route takes fails ("unknown product type
  // in productType: the QJ5 importer takes "KIOSK" or "QJ5"", naming the
  // field, never its value).
  Result<vx8importer::RecordOutcome> Check(const std::optional<PreparedGroupPath>& path) const;
  // The writes of a group that Check passed.
  Result<vx8importer::RecordOutcome> Send(const VX8Group& group, const PreparedGroupPath& path) const;

 private:
  // The product types the routes take, quoted, for an error.
  std::string RouteTypes() const;

  std::string product_type_;
  std::vector<std::pair<std::string_view, std::unique_ptr<const GroupPath>>> paths_;
};

}  // namespace kiosk_common
