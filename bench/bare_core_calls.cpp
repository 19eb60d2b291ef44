/*
 * Turns one Core instance into ready BSON filters and `$set` updates, then replays them as upserts
 * and finds. The constructor builds the documents once through the file-local helpers, so sending
 * builds none and merely writes one ObjectId into a prepared update. That identifier links the
 * steps: the licence find yields it and the second instance update carries it, which is why the
 * instance is written twice. A step runs only after the one before it succeeded, and writes
 * already made stay in place when a later step fails.
 */
#include "bare_core_calls.h"

#include <string>
#include <vector>

namespace bench {
namespace {

// `hex` must hold 24 hex digits, since the libbson parser gives back no result to check. The
// returned value is a plain 12-byte copy that may outlive the text.
bson_oid_t Oid(const std::string& hex) {
  bson_oid_t oid;
  bson_oid_init_from_string(&oid, hex.c_str());
  return oid;
}

// A key length of -1 has libbson measure the key up to its NUL, while the value travels with its
// own length and needs no terminator. The helper belongs to the unnamed namespace; including
// bare_bson.h here as well would make calls ambiguous, because that header declares the same
// signature in `bench`.
void AppendText(bson_t* doc, const char* key, std::string_view value) {
  bson_append_utf8(doc, key, -1, value.data(), static_cast<int>(value.size()));
}

// BSON arrays are keyed by decimal index, so three values land under "0", "1" and "2". An empty
// vector still writes the field, as an empty array.
void AppendTexts(bson_t* doc, const char* key, const std::vector<std::string>& values) {
  bson_t array;
  bson_append_array_begin(doc, key, -1, &array);
  for (std::size_t i = 0; i < values.size(); ++i) AppendText(&array, std::to_string(i).c_str(), values[i]);
  bson_append_array_end(doc, &array);
}

// Identifies an instance by account and deployment rather than by `_id`, so both instance updates
// and both instance finds hit the same document.
mongodb::BsonHandle InstanceFilter(const CoreInstance& instance, std::string_view account) {
  mongodb::BsonHandle filter(bson_new());
  AppendText(filter.get(), "accountId", account);
  AppendText(filter.get(), "deploymentId", instance.deployment_id);
  return filter;
}

// The instance's "$set"; `licence` null writes licenseId as null.
mongodb::BsonHandle InstanceUpdate(const CoreInstance& instance, std::string_view account, const bson_oid_t* licence) {
  mongodb::BsonHandle update(bson_new());
  // `set` writes into `update`'s buffer, so `update` is a complete document only after the
  // matching end call at the bottom.
  bson_t set;
  bson_append_document_begin(update.get(), "$set", -1, &set);
  const bson_oid_t id = Oid(instance.id);
  const bson_oid_t group = Oid(instance.group_id);
  // The filter does not name `_id`, so without this field an inserting upsert would get a
  // generated identifier. If the document already exists, the value must equal the stored one,
  // because MongoDB refuses to change `_id`.
  BSON_APPEND_OID(&set, "_id", &id);
  AppendText(&set, "accountId", account);
  AppendText(&set, "deploymentId", instance.deployment_id);
  BSON_APPEND_OID(&set, "groupId", &group);
  // The field is written in both cases, so the first update also resets a link stored by an
  // earlier run. With a licence given it is an ObjectId, whose bytes `Send` can replace later.
  if (licence) {
    BSON_APPEND_OID(&set, "licenseId", licence);
  } else {
    BSON_APPEND_NULL(&set, "licenseId");
  }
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
  // Up to three nested writers are open from here: `set`, `settings` and one `setting` per pass.
  // They must be closed innermost first, since ending a child is what settles its length in the
  // parent.
  bson_t settings;
  bson_append_array_begin(&set, "settings", -1, &settings);
  for (std::size_t i = 0; i < instance.settings.size(); ++i) {
    bson_t setting;
    bson_append_document_begin(&settings, std::to_string(i).c_str(), -1, &setting);
    AppendText(&setting, "path", instance.settings[i].path);
    AppendText(&setting, "data", instance.settings[i].data);
    AppendText(&setting, "sha256", instance.settings[i].sha256);
    bson_append_document_end(&settings, &setting);
  }
  bson_append_array_end(&set, &settings);
  AppendTexts(&set, "statusMessages", instance.status_messages);
  BSON_APPEND_BOOL(&set, "vpackEnabled", instance.vpack_enabled);
  BSON_APPEND_BOOL(&set, "vpackReceived", instance.vpack_enabled);
  BSON_APPEND_BOOL(&set, "inheritFromPolicy", instance.inherit_from_policy);
  bson_append_document_end(update.get(), &set);
  return update;
}

// The instance is matched as an ObjectId here, whereas the service filter compares the same
// identifier as hex text. The types must agree with what the matching update stores, because
// MongoDB does not treat an ObjectId and a string as equal.
mongodb::BsonHandle LicenceFilter(const CoreInstance& instance, std::string_view account) {
  mongodb::BsonHandle filter(bson_new());
  const bson_oid_t id = Oid(instance.id);
  AppendText(filter.get(), "accountId", account);
  BSON_APPEND_OID(filter.get(), "instanceId", &id);
  return filter;
}

// Sets no `_id`, so the identifier of a new licence is not known from this document. That is why
// `Send` reads the licence back after writing it.
mongodb::BsonHandle LicenceUpdate(const CoreInstance& instance, std::string_view account) {
  const CoreLicence& licence = instance.licence;
  mongodb::BsonHandle update(bson_new());
  bson_t set;
  bson_append_document_begin(update.get(), "$set", -1, &set);
  const bson_oid_t id = Oid(instance.id);
  AppendText(&set, "accountId", account);
  BSON_APPEND_OID(&set, "instanceId", &id);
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

mongodb::BsonHandle ServiceFilter(const CoreInstance& instance, std::string_view account) {
  mongodb::BsonHandle filter(bson_new());
  AppendText(filter.get(), "account_id", account);
  AppendText(filter.get(), "serviceID", instance.id);
  return filter;
}

mongodb::BsonHandle ServiceUpdate(const CoreInstance& instance, std::string_view account) {
  mongodb::BsonHandle update(bson_new());
  bson_t set;
  bson_append_document_begin(update.get(), "$set", -1, &set);
  AppendText(&set, "serviceID", instance.id);
  AppendText(&set, "productType", "ZNCORE");
  AppendText(&set, "account_id", account);
  AppendText(&set, "groupID", instance.group_id);
  BSON_APPEND_INT64(&set, "lastSeen", instance.last_seen);
  AppendText(&set, "localIP", instance.ip);
  AppendText(&set, "os", instance.platform);
  AppendText(&set, "serviceName", instance.name);
  AppendText(&set, "status", instance.stored_status);
  AppendText(&set, "version", instance.version);
  AppendText(&set, "vpackVersion", instance.vpack_version);
  // Takes the health code, where the instance document's field of the same name takes
  // `health_status`.
  AppendText(&set, "healthStatus", instance.health_code);
  AppendText(&set, "deploymentID", instance.deployment_id);
  BSON_APPEND_INT64(&set, "lastReport", instance.last_reported);
  AppendTexts(&set, "healthStatusMessage", instance.status_messages);
  bson_append_document_end(update.get(), &set);
  return update;
}

Status Upsert(mongoc_collection_t* collection, const bson_t* filter, const bson_t* update) {
  // Built on the first call and then shared by later ones, so building the options is not paid for
  // per update.
  static const bson_t* const kUpsert = BCON_NEW("upsert", BCON_BOOL(true));
  bson_error_t error;
  if (!mongoc_collection_update_one(collection, filter, update, kUpsert, nullptr, &error)) {
    return Fail(mongodb::ToError(error));
  }
  return {};
}

// The first document matching `filter`, as the repositories read it back;
// `id` receives its `_id` when asked for.
Status FindOne(mongoc_collection_t* collection, const bson_t* filter, bson_oid_t* id = nullptr) {
  // With a limit of one and a single batch, the server closes the cursor along with its first
  // reply, so no follow-up request adds to the cost.
  static const bson_t* const kFirstOnly = BCON_NEW("limit", BCON_INT64(1), "singleBatch", BCON_BOOL(true));
  mongodb::CursorHandle cursor(mongoc_collection_find_with_opts(collection, filter, kFirstOnly, nullptr));
  const bson_t* found = nullptr;
  // The callers search for what they have just upserted, so an empty result counts as a failure
  // here, not as a normal answer.
  if (!mongoc_cursor_next(cursor.get(), &found)) {
    bson_error_t error;
    if (mongoc_cursor_error(cursor.get(), &error)) return Fail(mongodb::ToError(error));
    return Fail("find: no document matches the filter just written");
  }
  if (id) {
    bson_iter_t iter;
    if (!bson_iter_init_find(&iter, found, "_id") || !BSON_ITER_HOLDS_OID(&iter)) {
      return Fail("find: the document has no ObjectId _id");
    }
    // `found` belongs to the cursor, so the identifier is copied before the cursor is destroyed on
    // return.
    bson_oid_copy(bson_iter_oid(&iter), id);
  }
  return {};
}

}  // namespace

BareCoreCollections BareCoreCollections::Open(const mongodb::Client& client) {
  return {.instance = client.Collection("vantor_zncore", "instance"),
          .license = client.Collection("vantor_zncore", "license"),
          .service = client.Collection("vantor_console", "service")};
}

// libbson copies what is appended, so neither the instance nor the account text has to outlive the
// constructor.
BareCoreRecord::BareCoreRecord(const CoreInstance& instance, std::string_view root_account_id) {
  const bson_oid_t placeholder{};  // overwritten in place once the licence is known
  instance_filter_ = InstanceFilter(instance, root_account_id);
  instance_update_ = InstanceUpdate(instance, root_account_id, nullptr);
  licence_filter_ = LicenceFilter(instance, root_account_id);
  licence_update_ = LicenceUpdate(instance, root_account_id);
  // The placeholder has to be an ObjectId: passing null would store a BSON null, which has no 12
  // bytes to overwrite later.
  instance_relink_ = InstanceUpdate(instance, root_account_id, &placeholder);
  service_filter_ = ServiceFilter(instance, root_account_id);
  service_update_ = ServiceUpdate(instance, root_account_id);
}

Status BareCoreRecord::Send(const BareCoreCollections& collections) {
  if (auto s = Upsert(collections.instance.get(), instance_filter_.get(), instance_update_.get()); !s) return s;
  if (auto s = FindOne(collections.instance.get(), instance_filter_.get()); !s) return s;
  if (auto s = Upsert(collections.license.get(), licence_filter_.get(), licence_update_.get()); !s) return s;
  bson_oid_t licence_id;
  if (auto s = FindOne(collections.license.get(), licence_filter_.get(), &licence_id); !s) return s;
  bson_iter_t iter;
  bson_iter_t licence_field;
  // The dot in the path steps from the `$set` sub-document to its field. The iterator ends up on
  // the value inside `instance_relink_` itself, not on a copy.
  if (!bson_iter_init(&iter, instance_relink_.get()) ||
      !bson_iter_find_descendant(&iter, "$set.licenseId", &licence_field)) {
    return Fail("bare loop: the prepared instance update lost its licenseId");
  }
  // An ObjectId has a fixed size, so the new value fits exactly and no document length changes.
  // Sending the record again simply overwrites the previous identifier.
  bson_iter_overwrite_oid(&licence_field, &licence_id);
  if (auto s = Upsert(collections.instance.get(), instance_filter_.get(), instance_relink_.get()); !s) return s;
  if (auto s = FindOne(collections.instance.get(), instance_filter_.get()); !s) return s;
  return Upsert(collections.service.get(), service_filter_.get(), service_update_.get());
}

}  // namespace bench
