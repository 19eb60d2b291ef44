// The QJ4 kiosk case of the inventory benchmark: generated kiosks of a
// current target with settings and a licence, the QJ4 importer of kiosk_v2,
// and per kiosk the five bare calls of bare_kiosk_calls.h.

#include <memory>
#include <vector>

#include <fmt/format.h>

#include "bare_kiosk_calls.h"
#include "inventory_case.h"
#include "kiosk_backup_generator.h"
#include "stored_documents.h"
#include "vx8importer/product/kiosk_v2/importers.h"

namespace bench {
namespace {

// Keeps building apart from sending. Prepare generates a kiosk and builds its record, and
// SendPrepared later only sends what has been queued, so timing the second leaves out the cost of
// the first.
class KioskBareCalls final : public BareCalls {
 public:
  explicit KioskBareCalls(const mongodb::Client& client) : collections_(BareKioskCollections::Open(client)) {}

  void Prepare(std::size_t index, unsigned fleet, std::string_view account) override {
    prepared_.emplace_back(GenerateKiosk(index, fleet), account);
  }

  Status SendPrepared() override {
    // Records go out in the order they were prepared, and the first failure ends the batch. The
    // queue then stays whole, records already sent included, so another call would begin again
    // with the first one.
    for (const BareKioskRecord& record : prepared_) {
      if (Status sent = record.Send(collections_); !sent) return sent;
    }
    // Reached only once every record has gone out; without it the next batch would send these
    // again.
    prepared_.clear();
    return {};
  }

 private:
  BareKioskCollections collections_;
  std::vector<BareKioskRecord> prepared_;
};

class KioskCase final : public InventoryCase {
 public:
  // LaunchLoop hands this name to the child process, which finds the case again through CaseNamed,
  // and also builds the log and result file names from it. It therefore has to be unique among the
  // cases and usable in a file name.
  std::string_view name() const override { return "kiosk"; }
  std::string_view product_type() const override { return "KIOSK"; }
  double ratio_target() const override { return 0.9; }

  Status WriteBackup(const std::string& root, std::size_t count) const override {
    return WriteKioskBackup(root, count);
  }

  std::unique_ptr<vx8importer::ProductImporter> NewImporter(std::string_view root_account_id,
                                                            const mongodb::Client& client,
                                                            const awss3::Client& s3) const override {
    return kiosk_v2::NewQJ4Importer(std::string(root_account_id), client, s3);
  }

  std::unique_ptr<BareCalls> OpenBareCalls(const mongodb::Client& client) const override {
    return std::make_unique<KioskBareCalls>(client);
  }

  Status CheckStored(const mongodb::Client& client, std::size_t records) const override {
    const auto expected = static_cast<std::int64_t>(records);
    // Kiosk 0 stands for all of them, as each kiosk has the same number of settings. With three
    // settings, 1000 records must leave 3000 documents in qj4_vpacks.
    const std::int64_t settings = expected * static_cast<std::int64_t>(GenerateKiosk(0).settings.size());
    mongodb::BsonHandle all(bson_new());
    mongodb::BsonHandle licensed(BCON_NEW("licenseID", "{", "$ne", "", "}"));
    struct Expectation {
      const char* database;
      const char* collection;
      const bson_t* filter;
      std::int64_t count;
      const char* what;
    };
    // The filters name no fleet or account, so the counts cover whole collections. The check fits
    // a store that holds one import of `records` kiosks and nothing else in these collections.
    for (const Expectation& e :
         {Expectation{"pmp_device", "qj4_devices", licensed.get(), expected, "devices with a licence"},
          Expectation{"pmp_device", "qj4_licenses", all.get(), expected, "licences"},
          Expectation{"pmp_device", "qj4_vpacks", all.get(), settings, "settings"},
          Expectation{"vantor_console", "devices", licensed.get(), expected, "platform devices with a licence"}}) {
      Result<std::int64_t> n = CountDocuments(client, e.database, e.collection, *e.filter);
      if (!n) return Fail(n.error());
      // Surplus documents fail the check just as lacking ones do, so a record stored twice is
      // noticed too.
      if (*n != e.count) return Fail(fmt::format("the store holds {} {}, expected {}", *n, e.what, e.count));
    }
    return {};
  }

  // The call inside needs its bench:: prefix, because the plain name would find this member
  // instead of the free function.
  Result<std::vector<std::string>> StoredDocuments(const mongodb::Client& client) const override {
    // Every `_id` is the store's; the licence identifier a fresh ObjectId and
    // the licence's times the clock's.
    return bench::StoredDocuments(client, {{"pmp_device", "qj4_vpacks", {"_id"}},
                                           {"pmp_device", "qj4_devices", {"_id", "licenseID"}},
                                           {"pmp_device", "qj4_licenses", {"_id", "licenseID", "createdAt", "updatedAt"}},
                                           {"vantor_console", "devices", {"_id", "licenseID"}}});
  }
};

}  // namespace

// The case is built on the first call and lives until the program ends, so callers may keep the
// reference.
const InventoryCase& KioskInventoryCase() {
  static const KioskCase kCase;
  return kCase;
}

}  // namespace bench
