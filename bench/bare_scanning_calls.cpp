/*
 * Turns one generated scanning instance into the filters and updates of its database calls, then
 * sends them one after another. Prepare does the building: it generates the instance and encodes
 * it into a record, so that Send spends its time on driver calls and not on encoding. One value
 * cannot be known beforehand, the licence's identifier, so Send reads it back and patches it into
 * an already encoded instance update. Records refer to the collections held by the object that
 * prepared them, which therefore has to outlive them.
 */
#include "bare_scanning_calls.h"

#include <string>
#include <vector>

#include "bare_bson.h"
#include "common/mongodb/collection_ops.h"
#include "common/mongodb/handles.h"
#include "generated_values.h"
#include "scanning_backup_generator.h"

namespace bench {
namespace {

// Writes a BSON array, which is a document keyed by decimal positions: two settings become "0":
// {path, data, sha256} and "1": {path, data, sha256}. An empty list still writes an empty array.
void AppendSettings(bson_t* doc, const std::vector<ScanningSetting>& values) {
  bson_t settings;
  bson_append_array_begin(doc, "settings", -1, &settings);
  for (std::size_t i = 0; i < values.size(); ++i) {
    bson_t setting;
    bson_append_document_begin(&settings, std::to_string(i).c_str(), -1, &setting);
    AppendText(&setting, "path", values[i].path);
    AppendText(&setting, "data", values[i].data);
    AppendText(&setting, "sha256", values[i].sha256);
    // Each element is ended before the next one begins: a child writes into its parent's buffer,
    // and the parent's length is brought up to date here.
    bson_append_document_end(&settings, &setting);
  }
  bson_append_array_end(doc, &settings);
}

// Matches by account and deployment, not by `_id`; both instance upserts and both finds after them
// use this one filter.
mongodb::BsonHandle InstanceFilter(const ScanningInstance& instance, std::string_view account) {
  mongodb::BsonHandle filter(bson_new());
  AppendText(filter.get(), "accountId", account);
  AppendText(filter.get(), "deploymentId", instance.deployment_id);
  return filter;
}

// The instance's "$set"; `licence` null writes licenseId as null.
mongodb::BsonHandle InstanceUpdate(const ScanningService& service, const ScanningInstance& instance,
                                   std::string_view account, const bson_oid_t* licence) {
  // Built twice per record, once with a null licence and once with a placeholder, so both instance
  // writes set the same fields and differ in licenseId alone.
  mongodb::BsonHandle update(bson_new());
  bson_t set;
  bson_append_document_begin(update.get(), "$set", -1, &set);
  // An inserted document takes this `_id`; one already stored must have the same value, since the
  // server refuses to change an `_id`.
  AppendOid(&set, "_id", instance.id);
  AppendText(&set, "accountId", account);
  AppendText(&set, "deploymentId", instance.deployment_id);
  AppendOid(&set, "groupId", instance.group_id);
  // An ObjectId takes twelve bytes in the document and a null takes none, so only the first branch
  // leaves room for an overwrite in place.
  if (licence) {
    BSON_APPEND_OID(&set, "licenseId", licence);
  } else {
    BSON_APPEND_NULL(&set, "licenseId");
  }
  if (service.instance_owns_policy) AppendOid(&set, "policyId", instance.id);
  BSON_APPEND_INT64(&set, "enrolledAt", instance.enrolled_at);
  BSON_APPEND_INT64(&set, "lastSeen", instance.last_seen);
  BSON_APPEND_INT64(&set, "lastSyncSettings", instance.last_seen);
  BSON_APPEND_INT64(&set, "lastReported", instance.last_reported);
  AppendText(&set, "name", instance.name);
  AppendText(&set, "url", instance.url);
  AppendText(&set, "version", instance.version);
  AppendText(&set, "vpackVersion", instance.vpack_version);
  AppendText(&set, "policyVpackVersion", instance.vpack_version);
  AppendText(&set, "platform", instance.platform);
  AppendText(&set, "remoteIp", instance.ip);
  AppendText(&set, "status", instance.stored_status);
  AppendText(&set, "healthStatus", instance.health_status);
  // Tests the same flag as the record's constructor, which builds a policy update with these
  // settings exactly when null is written here. Changing one without the other would lose the
  // settings or store them twice.
  if (service.instance_owns_policy) {
    BSON_APPEND_NULL(&set, "settings");
  } else {
    AppendSettings(&set, instance.settings);
  }
  AppendTexts(&set, "statusMessages", instance.status_messages);
  BSON_APPEND_BOOL(&set, "vpackEnabled", instance.vpack_enabled);
  BSON_APPEND_BOOL(&set, "vpackReceived", instance.vpack_enabled);
  BSON_APPEND_BOOL(&set, "inheritFromPolicy", InheritsGroupPolicy(instance.settings_status, instance.settings_type));
  bson_append_document_end(update.get(), &set);
  return update;
}

// The instance's own identifier, the value InstanceUpdate writes as policyId, so the link can be
// written before the policy is sent.
mongodb::BsonHandle PolicyFilter(const ScanningInstance& instance) {
  mongodb::BsonHandle filter(bson_new());
  AppendOid(filter.get(), "_id", instance.id);
  return filter;
}

mongodb::BsonHandle PolicyUpdate(const ScanningInstance& instance, std::string_view account) {
  mongodb::BsonHandle update(bson_new());
  bson_t set;
  bson_append_document_begin(update.get(), "$set", -1, &set);
  AppendOid(&set, "_id", instance.id);
  AppendText(&set, "accountId", account);
  AppendSettings(&set, instance.settings);
  bson_append_document_end(update.get(), &set);
  return update;
}

// Keyed by the owning instance, as no licence identifier is known when the documents are built.
mongodb::BsonHandle LicenceFilter(const ScanningInstance& instance, std::string_view account) {
  mongodb::BsonHandle filter(bson_new());
  AppendText(filter.get(), "accountId", account);
  AppendOid(filter.get(), "instanceId", instance.id);
  return filter;
}

// Sets no `_id`, so on an insert the server generates one; that is why Send has to read the
// licence back before linking the instance to it.
mongodb::BsonHandle LicenceUpdate(const ScanningInstance& instance, std::string_view account) {
  const ScanningLicence& licence = instance.licence;
  mongodb::BsonHandle update(bson_new());
  bson_t set;
  bson_append_document_begin(update.get(), "$set", -1, &set);
  AppendText(&set, "accountId", account);
  AppendOid(&set, "instanceId", instance.id);
  AppendText(&set, "deploymentId", instance.deployment_id);
  BSON_APPEND_INT64(&set, "expiration", licence.expiration);
  AppendText(&set, "licenseType", licence.license_type);
  AppendText(&set, "productName", licence.product_name);
  AppendTexts(&set, "licensedEngines", licence.licensed_engines);
  AppendText(&set, "productId", licence.product_id);
  BSON_APPEND_INT32(&set, "maxDeviceCount", licence.max_device_count);
  BSON_APPEND_BOOL(&set, "isUsing", true);
  bson_append_document_end(update.get(), &set);
  return update;
}

// `serviceID` holds the instance's identifier as text, where the other collections hold an
// ObjectId. A filter with an ObjectId would not match what ServiceUpdate stores.
mongodb::BsonHandle ServiceFilter(const ScanningInstance& instance, std::string_view account) {
  mongodb::BsonHandle filter(bson_new());
  AppendText(filter.get(), "account_id", account);
  AppendText(filter.get(), "serviceID", instance.id);
  return filter;
}

mongodb::BsonHandle ServiceUpdate(const ScanningService& service, const ScanningInstance& instance,
                                  std::string_view account) {
  mongodb::BsonHandle update(bson_new());
  bson_t set;
  bson_append_document_begin(update.get(), "$set", -1, &set);
  AppendText(&set, "serviceID", instance.id);
  AppendText(&set, "productType", service.product_type);
  AppendText(&set, "account_id", account);
  AppendText(&set, "groupID", instance.group_id);
  BSON_APPEND_INT64(&set, "lastSeen", instance.last_seen);
  AppendText(&set, "localIP", instance.ip);
  AppendText(&set, "os", instance.platform);
  AppendText(&set, "serviceName", instance.name);
  AppendText(&set, "status", instance.stored_status);
  AppendText(&set, "version", instance.version);
  AppendText(&set, "vpackVersion", instance.vpack_version);
  // The numeric status code as decimal text, so 0 becomes "0"; the instance document's field of
  // the same name takes health_status instead.
  AppendText(&set, "healthStatus", std::to_string(instance.status_code));
  AppendText(&set, "deploymentID", instance.deployment_id);
  BSON_APPEND_INT64(&set, "lastReport", instance.last_reported);
  AppendTexts(&set, "healthStatusMessage", instance.status_messages);
  bson_append_document_end(update.get(), &set);
  return update;
}

// A find of what was just written, as the repositories read it back.
Status FindWritten(mongoc_collection_t* collection, const bson_t* filter, bson_oid_t* id = nullptr) {
  // FindFirst reports an absent document through `found`, not as an error. Here absence is a
  // failure, and `id` may be read only after success.
  bool found = false;
  if (Status s = FindFirst(collection, filter, found, id); !s) return s;
  if (!found) return Fail("find: no document matches the filter just written");
  return {};
}

// `service` is not owned: the description passed to OpenBareScanningCalls has to live as long as
// the calls do, as a constant such as kCoreService does.
struct BareScanningCollections {
  const ScanningService* service;
  mongodb::CollectionHandle instance;  // <database>.instance
  mongodb::CollectionHandle policy;    // <database>.policy
  mongodb::CollectionHandle license;   // <database>.license
  mongodb::CollectionHandle platform;  // vantor_console.service
};

// The documents of one instance's calls, ready to send.
class BareScanningRecord final : public BareRecord {
 public:
  BareScanningRecord(const BareScanningCollections& collections, const ScanningInstance& instance,
                     std::string_view root_account_id);

  Status Send() const override;

 private:
  const BareScanningCollections& collections_;
  mongodb::BsonHandle instance_filter_;
  mongodb::BsonHandle instance_update_;
  mongodb::BsonHandle policy_filter_;  // null when the instance owns no policy
  // Null together with policy_filter_; Send tests only the filter.
  mongodb::BsonHandle policy_update_;
  mongodb::BsonHandle licence_filter_;
  mongodb::BsonHandle licence_update_;
  mongodb::BsonHandle instance_relink_;  // licenseId filled in from the licence find
  mongodb::BsonHandle service_filter_;
  mongodb::BsonHandle service_update_;
};

// Encodes all it needs from `instance` and keeps no reference to it, so the caller may drop the
// instance afterwards.
BareScanningRecord::BareScanningRecord(const BareScanningCollections& collections, const ScanningInstance& instance,
                                       std::string_view root_account_id)
    : collections_(collections) {
  const ScanningService& service = *collections.service;
  const bson_oid_t placeholder{};  // overwritten in place once the licence is known
  instance_filter_ = InstanceFilter(instance, root_account_id);
  instance_update_ = InstanceUpdate(service, instance, root_account_id, nullptr);
  if (service.instance_owns_policy) {
    policy_filter_ = PolicyFilter(instance);
    policy_update_ = PolicyUpdate(instance, root_account_id);
  }
  licence_filter_ = LicenceFilter(instance, root_account_id);
  licence_update_ = LicenceUpdate(instance, root_account_id);
  // A non-null pointer selects the ObjectId branch of InstanceUpdate; the bytes are copied, so the
  // local placeholder need not outlive the constructor.
  instance_relink_ = InstanceUpdate(service, instance, root_account_id, &placeholder);
  service_filter_ = ServiceFilter(instance, root_account_id);
  service_update_ = ServiceUpdate(service, instance, root_account_id);
}

// An update-upsert, as the repositories write an instance, a policy, a
// licence or a service.
Status Upsert(mongoc_collection_t* collection, const mongodb::BsonHandle& filter, const mongodb::BsonHandle& update) {
  return mongodb::UpdateOne(collection, *filter, *update, /*upsert=*/true);
}

// Stops at the first failure and leaves the writes already made in place. Although const, it
// writes into the document behind instance_relink_, so one record must not be sent from two
// threads at once.
Status BareScanningRecord::Send() const {
  const BareScanningCollections& c = collections_;
  if (auto s = Upsert(c.instance.get(), instance_filter_, instance_update_); !s) return s;
  if (auto s = FindWritten(c.instance.get(), instance_filter_.get()); !s) return s;
  if (policy_filter_) {
    if (auto s = Upsert(c.policy.get(), policy_filter_, policy_update_); !s) return s;
  }
  if (auto s = Upsert(c.license.get(), licence_filter_, licence_update_); !s) return s;
  bson_oid_t licence_id;
  if (auto s = FindWritten(c.license.get(), licence_filter_.get(), &licence_id); !s) return s;
  bson_iter_t iter;
  bson_iter_t licence_field;
  // The dotted path steps into "$set" and leaves `licence_field` on the value itself. The
  // iterators view the document's own buffer, so the overwrite below changes what the next upsert
  // sends.
  if (!bson_iter_init(&iter, instance_relink_.get()) ||
      !bson_iter_find_descendant(&iter, "$set.licenseId", &licence_field)) {
    return Fail("bare loop: the prepared instance update lost its licenseId");
  }
  // Replaces twelve bytes with twelve, so no length in the document changes, and a repeated Send
  // can overwrite the value again.
  bson_iter_overwrite_oid(&licence_field, &licence_id);
  if (auto s = Upsert(c.instance.get(), instance_filter_, instance_relink_); !s) return s;
  if (auto s = FindWritten(c.instance.get(), instance_filter_.get()); !s) return s;
  return Upsert(c.platform.get(), service_filter_, service_update_);
}

// Holds the opened collections for the records it prepares, which keeps opening them out of each
// record's sending.
class BareScanningCalls final : public BareCalls {
 public:
  BareScanningCalls(const mongodb::Client& client, const ScanningService& service)
      : collections_{.service = &service,
                     .instance = client.Collection(service.database, "instance"),
                     .policy = client.Collection(service.database, "policy"),
                     .license = client.Collection(service.database, "license"),
                     .platform = client.Collection("vantor_console", "service")} {}

  // Sends nothing itself. The generator receives the service's large_setting_bytes: 0 for
  // kCoreService, 4 << 20 = 4194304 for kLargeCoreService.
  Result<std::unique_ptr<BareRecord>> Prepare(std::size_t index, unsigned fleet, std::string_view account) override {
    return std::make_unique<BareScanningRecord>(
        collections_, GenerateScanningInstance(collections_.service->product_type, index, fleet,
                                              collections_.service->large_setting_bytes), account);
  }

 private:
  BareScanningCollections collections_;
};

}  // namespace

std::unique_ptr<BareCalls> OpenBareScanningCalls(const mongodb::Client& client, const ScanningService& service) {
  return std::make_unique<BareScanningCalls>(client, service);
}

}  // namespace bench
