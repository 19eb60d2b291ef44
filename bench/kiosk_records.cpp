// The kiosk kinds of the inventory benchmark: QJ4 and QJ5 kiosks of a
// current target with settings and licence terms, and per kiosk the bare
// calls of bare_kiosk_calls.h and bare_qj5_calls.h.

#include "bare_kiosk_calls.h"
#include "bare_qj5_calls.h"
#include "kiosk_backup_generator.h"
#include "record_kind.h"

namespace bench {
namespace {

std::string QJ4Line(std::size_t index) { return KioskJson(GenerateKiosk(index)); }
std::string QJ5Line(std::size_t index) { return KioskJson(GenerateQJ5Kiosk(index)); }

// Every kiosk of a model comes with the same number of settings.
std::int64_t SettingsPerKiosk(const BenchKiosk& any) { return static_cast<std::int64_t>(any.settings.size()); }

}  // namespace

const RecordKind& QJ4Records() {
  // Every `_id` is the store's; the licence identifier a fresh ObjectId and
  // the licence's times the clock's.
  static const RecordKind kKind{
      .name = "qj4",
      .product_type = "KIOSK",
      .backup_line = &QJ4Line,
      .open_bare_calls = &OpenBareKioskCalls,
      .stored_counts = {{"pmp_device", "qj4_devices", R"({"licenseID": {"$gt": ""}})", 1, "QJ4 devices with a licence"},
                        {"pmp_device", "qj4_licenses", "{}", 1, "QJ4 licences"},
                        {"pmp_device", "qj4_vpacks", "{}", SettingsPerKiosk(GenerateKiosk(0)), "QJ4 settings"},
                        {"vantor_console", "devices", R"({"productType": "KIOSK", "licenseID": {"$gt": ""}})", 1,
                         "QJ4 platform devices with a licence"}},
      .stored_collections = {{"pmp_device", "qj4_vpacks", {"_id"}},
                             {"pmp_device", "qj4_devices", {"_id", "licenseID"}},
                             {"pmp_device", "qj4_licenses", {"_id", "licenseID", "createdAt", "updatedAt"}},
                             {"vantor_console", "devices", {"_id", "licenseID"}}},
  };
  return kKind;
}

const RecordKind& QJ5Records() {
  // The policy's identifier is a random UUID and its times the clock's.
  static const RecordKind kKind{
      .name = "qj5",
      .product_type = "QJ5",
      .backup_line = &QJ5Line,
      .open_bare_calls = &OpenBareQJ5Calls,
      .stored_counts = {{"pmp_device", "qj5s", R"({"instancePolicyID": {"$gt": ""}})", 1, "QJ5 devices with a policy"},
                        {"pmp_device", "policies", R"({"type": "Instance", "kioskOS": "linux"})", 1,
                         "QJ5 instance policies"},
                        {"pmp_device", "policy_configurations", "{}", SettingsPerKiosk(GenerateQJ5Kiosk(0)),
                         "QJ5 policy settings"},
                        {"vantor_console", "devices", R"({"productType": "QJ5"})", 1, "QJ5 platform devices"}},
      .stored_collections = {{"pmp_device", "policies", {"_id", "policyId", "createdAt", "lastModified"}},
                             {"pmp_device", "policy_configurations", {"_id", "policyId"}},
                             {"pmp_device", "qj5s", {"_id", "instancePolicyID"}},
                             {"vantor_console", "devices", {"_id", "licenseID"}}},
  };
  return kKind;
}

}  // namespace bench
