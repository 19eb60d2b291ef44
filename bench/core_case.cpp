// The Core service case of the inventory benchmark: generated instances with
// settings and a licence, the Core importer, and per instance the seven bare
// calls of bare_core_calls.h.

#include <memory>
#include <vector>

#include <fmt/format.h>

#include "bare_core_calls.h"
#include "core_backup_generator.h"
#include "inventory_case.h"
#include "stored_documents.h"
#include "vx8importer/product/zncore/importer.h"

namespace bench {
namespace {

// Collects records in prepared_ and sends them later as one batch, so generating the instances and
// building their records happens in Prepare and not while SendPrepared runs.
class CoreBareCalls final : public BareCalls {
 public:
  explicit CoreBareCalls(const mongodb::Client& client) : collections_(BareCoreCollections::Open(client)) {}

  void Prepare(std::size_t index, unsigned fleet, std::string_view account) override {
    prepared_.emplace_back(GenerateCoreInstance(index, fleet), account);
  }

  // Sends in the order of preparation. The batch is cleared only after every record went through;
  // a failure returns early with prepared_ still full.
  Status SendPrepared() override {
    for (BareCoreRecord& record : prepared_) {
      if (Status sent = record.Send(collections_); !sent) return sent;
    }
    prepared_.clear();
    return {};
  }

 private:
  BareCoreCollections collections_;
  std::vector<BareCoreRecord> prepared_;
};

class CoreCase final : public InventoryCase {
 public:
  std::string_view name() const override { return "core"; }
  std::string_view product_type() const override { return "ZNCORE"; }
  double ratio_target() const override { return 0.85; }

  Status WriteBackup(const std::string& root, std::size_t count) const override {
    return WriteCoreBackup(root, count);
  }

  std::unique_ptr<vx8importer::ProductImporter> NewImporter(std::string_view root_account_id,
                                                            const mongodb::Client& client,
                                                            const awss3::Client& s3) const override {
    return zncore::NewCoreImport(std::string(root_account_id), client, s3);
  }

  std::unique_ptr<BareCalls> OpenBareCalls(const mongodb::Client& client) const override {
    return std::make_unique<CoreBareCalls>(client);
  }

  Status CheckStored(const mongodb::Client& client, std::size_t records) const override {
    const auto expected = static_cast<std::int64_t>(records);
    mongodb::BsonHandle all(bson_new());
    // In MongoDB, $ne null matches neither a null field nor a missing one, so this counts just the
    // instances whose licenseId was filled in.
    mongodb::BsonHandle linked(BCON_NEW("licenseId", "{", "$ne", BCON_NULL, "}"));
    struct Expectation {
      const char* database;
      const char* collection;
      const bson_t* filter;
      const char* what;
    };
    // The filters are borrowed from the handles all and linked, which stay alive through the loop.
    for (const Expectation& e :
         {Expectation{"vantor_zncore", "instance", all.get(), "instances"},
          Expectation{"vantor_zncore", "instance", linked.get(), "instances linked to a licence"},
          Expectation{"vantor_zncore", "license", all.get(), "licences"},
          Expectation{"vantor_console", "service", all.get(), "services"}}) {
      Result<std::int64_t> n = CountDocuments(client, e.database, e.collection, *e.filter);
      if (!n) return Fail(n.error());
      // The counts have to match exactly, so documents left from an earlier run fail the check
      // just as missing ones do. With 1000 records and 999 linked instances, the second
      // expectation reports 999 against 1000.
      if (*n != expected) return Fail(fmt::format("the store holds {} {}, expected {}", *n, e.what, expected));
    }
    return {};
  }

  // The braces after each collection name the fields whose values the store generates. The bench::
  // qualifier is needed because the plain name would find this method instead of the free
  // function.
  Result<std::vector<std::string>> StoredDocuments(const mongodb::Client& client) const override {
    // Instances keep the identifier of the backup; the licence's is the
    // store's, and so is the instance's link to it.
    return bench::StoredDocuments(client, {{"vantor_zncore", "instance", {"licenseId"}},
                                           {"vantor_zncore", "license", {"_id"}},
                                           {"vantor_console", "service", {"_id"}}});
  }
};

}  // namespace

// The case is built on the first call and lives until the program ends, so callers may keep the
// reference.
const InventoryCase& CoreInventoryCase() {
  static const CoreCase kCase;
  return kCase;
}

}  // namespace bench
