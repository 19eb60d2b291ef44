// The scanning-service kinds of the inventory benchmark: Core and ICAP
// instances with settings and a licence, and per instance the bare calls of
// bare_scanning_calls.h.

#include "bare_scanning_calls.h"
#include "record_kind.h"
#include "scanning_backup_generator.h"

namespace bench {
namespace {

// The service is a template argument, so each instantiation is an ordinary function whose address
// can go into a RecordKind with nothing captured. The reference is bound at compile time, so a
// service used here needs static storage duration.
template <const ScanningService& kService>
std::string BackupLine(std::size_t index) {
  // Fleet 0 is fixed, so one index gives the same identifiers on every call.
  return ScanningInstanceJson(GenerateScanningInstance(kService.product_type, index, 0, kService.large_setting_bytes));
}

// Within one kind this and BackupLine must be instantiated with the same service, or the two sides
// would be set up from different ones.
template <const ScanningService& kService>
std::unique_ptr<BareCalls> OpenBareCalls(const mongodb::Client& client) {
  return OpenBareScanningCalls(client, kService);
}

}  // namespace

const RecordKind& CoreRecords() {
  // Instances keep the identifier of the backup; the licence's is the
  // store's, and so is the instance's link to it.
  static const RecordKind kKind{
      .name = "core",
      .product_type = kCoreService.product_type,
      .backup_line = &BackupLine<kCoreService>,
      .open_bare_calls = &OpenBareCalls<kCoreService>,
      .stored_counts = {{"vantor_zncore", "instance", "{}", 1, "Core instances"},
                        {"vantor_zncore", "instance", R"({"licenseId": {"$ne": null}})", 1,
                         "Core instances linked to a licence"},
                        {"vantor_zncore", "license", "{}", 1, "Core licences"},
                        {"vantor_console", "service", R"({"productType": "ZNCORE"})", 1, "Core services"}},
      .stored_collections = {{"vantor_zncore", "instance", {"licenseId"}},
                             {"vantor_zncore", "license", {"_id"}},
                             {"vantor_console", "service", {"_id"}}},
  };
  return kKind;
}

// Works on a copy, since CoreRecords returns a const reference to a shared object, and replaces
// the name and both function pointers together. Product type, counts and compared collections stay
// those of Core, so a change there reaches this kind too.
const RecordKind& LargeCoreRecords() {
  static const RecordKind kKind = [] {
    RecordKind kind = CoreRecords();
    kind.name = "core-4mib";
    kind.backup_line = &BackupLine<kLargeCoreService>;
    kind.open_bare_calls = &OpenBareCalls<kLargeCoreService>;
    return kind;
  }();
  return kKind;
}

// Unlike Core, this kind also counts and compares a policy collection. Its list of assigned keys
// is empty, so no top-level policy key, _id included, is named for masking.
const RecordKind& IcapRecords() {
  static const RecordKind kKind{
      .name = "icap",
      .product_type = kIcapService.product_type,
      .backup_line = &BackupLine<kIcapService>,
      .open_bare_calls = &OpenBareCalls<kIcapService>,
      .stored_counts = {{"vantor_znicap", "instance", "{}", 1, "ICAP instances"},
                        {"vantor_znicap", "instance", R"({"licenseId": {"$ne": null}})", 1,
                         "ICAP instances linked to a licence"},
                        {"vantor_znicap", "policy", "{}", 1, "ICAP instance policies"},
                        {"vantor_znicap", "license", "{}", 1, "ICAP licences"},
                        {"vantor_console", "service", R"({"productType": "ZNICAP"})", 1, "ICAP services"}},
      .stored_collections = {{"vantor_znicap", "instance", {"licenseId"}},
                             {"vantor_znicap", "policy", {}},
                             {"vantor_znicap", "license", {"_id"}},
                             {"vantor_console", "service", {"_id"}}},
  };
  return kKind;
}

}  // namespace bench
