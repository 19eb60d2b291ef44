/*
 * Describes a prepared kiosk device or group in two ways without writing anything. Documents lists
 * the existence check and the inserts in import order, stopping where the import would stop;
 * KeysLeftBy lists the filters that find what those inserts may leave, for the journal of records
 * in flight. Both choose collections by the same conditions, so a new insert needs a matching key,
 * or a run that dies part-way leaves a document the next run cannot remove.
 */
#include "vx8importer/product/kiosk_common/device_importer.h"

#include "common/document/key_list.h"
#include "vx8importer/product/vantor/inventory_collections.h"

namespace kiosk_common {
namespace {

using vx8importer::DocumentWrite;
using vx8importer::PreparedDocument;

// Key spelling differs by collection: account_id here, accountId for policies, accountID for
// licences. BSON keys are case-sensitive, so a filter with another spelling matches nothing.
constexpr auto kPlatformDeviceKeys = document::Keys<vantor::Device>("account_id", "deviceID");

// The pointer is borrowed from the result, which must outlive it; a failed build gives null, which
// callers treat as nothing to list.
const bson_t* Built(const Result<document::Bson>& document) { return document ? document->get() : nullptr; }

// Whether configurations built ahead can be stored: made, and encoded.
bool Storable(const ConfigurationsAhead& configurations) { return configurations && *configurations; }

// The insert of `document`, when it was built; `filter` finds it once
// stored, null for a document that its own fields identify.
void AddInsert(std::vector<PreparedDocument>& documents, std::string_view database, std::string_view collection,
               const bson_t* filter, const bson_t* document) {
  if (document == nullptr) return;
  documents.push_back({.database = database,
                       .collection = collection,
                       .write = DocumentWrite::kInsert,
                       .filter = filter,
                       .document = document});
}

// Policy configurations built ahead, each inserted as it stands.
void AddConfigurations(std::vector<PreparedDocument>& documents, const char* collection,
                       const ConfigurationsAhead& configurations) {
  if (!Storable(configurations)) return;
  // The first dereference opens the outer wrapper and the second the result within; Storable has
  // just tested both.
  for (const document::Bson& configuration : **configurations) {
    AddInsert(documents, kPolicyDatabase, collection, nullptr, configuration.get());
  }
}

// A policy built ahead and its configurations, each inserted as it stands:
// found through the identifier that links them, not by keys of their own.
void AddPolicy(std::vector<PreparedDocument>& documents, const PolicyAhead& ahead) {
  const bson_t* policy = Built(ahead.policy);
  // Without the policy its configurations are dropped too, since nothing would link to them.
  if (policy == nullptr) return;
  AddInsert(documents, kPolicyDatabase, kPoliciesCollection, nullptr, policy);
  // GroupKeys chooses by the same undecoded flag; the two must agree, or the keys point at the
  // wrong collection.
  AddConfigurations(documents, ahead.undecoded ? kQJ4PolicyConfigurationsCollection : kPolicyConfigurationsCollection,
                    ahead.configurations);
}

void AddGroup(std::vector<PreparedDocument>& documents, const GroupDocuments& group) {
  const bson_t* lookup = Built(group.lookup);
  if (lookup == nullptr) return;
  // An entry with a filter but no document is the existence check, which comes before the inserts.
  documents.push_back({.database = kPolicyDatabase, .collection = group.collection, .filter = lookup});
  // The policy goes before the group that refers to it, and the platform group comes last.
  if (group.policy) AddPolicy(documents, *group.policy);
  AddInsert(documents, kPolicyDatabase, group.collection, lookup, Built(group.group));
  AddInsert(documents, vantor::kConsoleDatabase, vantor::kGroupsCollection, Built(group.platform_group_keys),
            Built(group.platform_group));
}

// Whether the policy step would pass, as the import's first write needs.
bool SettingsStorable(const SettingsAhead& settings) {
  // The generic lambda lets CheckAhead's overloads handle either form of settings, bare
  // configurations or a whole policy.
  return std::visit([](const auto& ahead) { return PolicyImporter::CheckAhead(ahead).has_value(); }, settings);
}

}  // namespace

Result<document::Bson> PlatformDeviceKeys(const vantor::Device& device) {
  return document::EncodeKeys(device, kPlatformDeviceKeys);
}

// The returned entries point into this record's documents and own none of them, so the record must
// outlive the list.
std::vector<PreparedDocument> PreparedKioskRecord::Documents() const {
  std::vector<PreparedDocument> documents;
  const auto* device = std::get_if<PreparedKioskDevice>(&record);
  if (device == nullptr) {
    const auto& group = std::get<PreparedKioskGroup>(record);
    // A group without a path has nothing to write, so its list is empty.
    if (group.path) AddGroup(documents, group.path->documents);
    return documents;
  }
  if (!device->documents) return documents;
  const DeviceDocuments& built = *device->documents;
  const bson_t* lookup = Built(built.lookup);
  if (lookup == nullptr) return documents;  // the lookup finds nothing, and the import goes on regardless
  documents.push_back({.database = kPolicyDatabase, .collection = collections.device, .filter = lookup});
  // Settings that could not be made into configurations fail the import
  // before the device is stored: it reaches none of the documents below.
  if (!SettingsStorable(built.settings)) return documents;
  // Bare configurations belong to the device itself and have no policy document; the other form
  // brings a policy along with its configurations.
  if (const auto* configurations = std::get_if<ConfigurationsAhead>(&built.settings)) {
    AddConfigurations(documents, kQJ4PolicyConfigurationsCollection, *configurations);
  } else {
    AddPolicy(documents, std::get<PolicyAhead>(built.settings));
  }
  AddInsert(documents, kPolicyDatabase, collections.device, lookup, Built(built.device));
  // Three things must hold: a licence was planned, it was encoded, and this target has a licence
  // collection.
  if (built.license && *built.license && collections.license != nullptr) {
    AddInsert(documents, kPolicyDatabase, collections.license, nullptr, built.license->value().get());
  }
  AddInsert(documents, vantor::kConsoleDatabase, vantor::kDevicesCollection, Built(built.platform_device_keys),
            Built(built.platform_device));
  return documents;
}

namespace {

document::Bson KeysBy(std::initializer_list<std::pair<const char*, std::string_view>> keys) {
  document::Bson filter = document::NewBson();
  for (const auto& [name, value] : keys) {
    // The -1 makes libbson measure the null-terminated key, while the value's length is passed
    // because a string_view need not end in a null. The bytes are copied into the filter, so the
    // views may expire afterwards.
    bson_append_utf8(filter.get(), name, -1, value.data(), static_cast<int>(value.size()));
  }
  return filter;
}

using KeyedDocuments = std::vector<vx8importer::KeyedDocument>;

void Add(KeyedDocuments& keys, const char* database, const char* collection, document::Bson filter) {
  keys.push_back({database, collection, std::move(filter)});
}

// A document's identifying keys as built, when they could be.
void AddBuilt(KeyedDocuments& keys, const char* database, const char* collection,
              const Result<document::Bson>& filter) {
  // Copied, unlike the borrowed pointers in Documents, so the keys stay valid after the prepared
  // record is gone.
  if (const bson_t* built = Built(filter)) Add(keys, database, collection, document::Bson(bson_copy(built)));
}

// A policy, or its decoded configurations, by the policy's identifier.
void AddByPolicy(KeyedDocuments& keys, const char* collection, std::string_view account_id,
                 std::string_view policy_id) {
  // One filter shape serves both collections: with account "A" and policy "P" it finds the policy
  // in one and every configuration of that policy in the other.
  Add(keys, kPolicyDatabase, collection, KeysBy({{"accountId", account_id}, {"policyId", policy_id}}));
}

// The owner is a device or a policy, and ownerType keeps the two apart should their identifiers be
// equal. No account is part of this filter.
void AddQJ4Configurations(KeyedDocuments& keys, std::string_view owner_id, std::string_view owner_type) {
  Add(keys, kPolicyDatabase, kQJ4PolicyConfigurationsCollection,
      KeysBy({{"ownerID", owner_id}, {"ownerType", owner_type}}));
}

// The device's documents must already be built when this is called.
KeyedDocuments DeviceKeys(const KioskCollections& collections, const PreparedKioskDevice& device,
                          std::string_view root_account_id) {
  KeyedDocuments keys;
  const DeviceDocuments& built = *device.documents;
  if (const auto* policy = std::get_if<PolicyAhead>(&built.settings)) {
    // Without an identifier no filter can be made, so the policy and its configurations are
    // skipped together.
    if (policy->policy_id) {
      AddByPolicy(keys, kPoliciesCollection, root_account_id, *policy->policy_id);
      AddByPolicy(keys, kPolicyConfigurationsCollection, root_account_id, *policy->policy_id);
    }
  } else {
    AddQJ4Configurations(keys, device.device_id, "device");
  }
  AddBuilt(keys, kPolicyDatabase, collections.device, built.lookup);
  // The filter needs only the account and device identifiers, so it is enough that a licence was
  // planned; Documents also needs it encoded.
  if (built.license && collections.license != nullptr) {
    Add(keys, kPolicyDatabase, collections.license,
        KeysBy({{"accountID", root_account_id}, {"deviceID", device.device_id}}));
  }
  AddBuilt(keys, vantor::kConsoleDatabase, vantor::kDevicesCollection, built.platform_device_keys);
  return keys;
}

KeyedDocuments GroupKeys(const GroupDocuments& group, std::string_view root_account_id) {
  KeyedDocuments keys;
  if (group.policy && group.policy->policy_id) {
    const std::string& policy_id = *group.policy->policy_id;
    AddByPolicy(keys, kPoliciesCollection, root_account_id, policy_id);
    if (group.policy->undecoded) {
      // Undecoded group configurations are owned by the policy, so its identifier stands where
      // DeviceKeys passes the device's.
      AddQJ4Configurations(keys, policy_id, "policy");
    } else {
      AddByPolicy(keys, kPolicyConfigurationsCollection, root_account_id, policy_id);
    }
  }
  AddBuilt(keys, kPolicyDatabase, group.collection, group.lookup);
  AddBuilt(keys, vantor::kConsoleDatabase, vantor::kGroupsCollection, group.platform_group_keys);
  return keys;
}

}  // namespace

// Each filter owns its data, so the result can be kept independently of the record. A group
// without a path gives an empty list.
std::vector<vx8importer::KeyedDocument> KeysLeftBy(const PreparedKioskRecord& record,
                                                   std::string_view root_account_id) {
  if (const auto* group = std::get_if<PreparedKioskGroup>(&record.record)) {
    return group->path ? GroupKeys(group->path->documents, root_account_id) : KeyedDocuments{};
  }
  return DeviceKeys(record.collections, std::get<PreparedKioskDevice>(record.record), root_account_id);
}

}  // namespace kiosk_common
