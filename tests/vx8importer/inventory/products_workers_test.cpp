// The records of "instance.json" on instance workers: the records that reach
// one stored document (here, those of one deployment) run one at a time and
// in file order whatever their product type, a failing record fails alone,
// the counts and failure lines equal those of a run in sequence, a read error
// ends the stream after the records handed over have finished, a store
// that does not answer its check ends it early, and a record whose import
// throws ends the import with an error rather than the process.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/document/bson.h"
#include "commons/fsutil/line_scanner.h"
#include "common/mongodb/unreachable.h"
#include "errors/caught.h"
#include "inventory_folder.h"
#include "products_log_capture.h"
#include "vx8importer/inventory/instance_workers.h"
#include "vx8importer/inventory/products_importer.h"

namespace vx8importer {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testing::CaptureLog;
using testing::LevelsAndMessages;

struct PreparedName;

// Every instance record an importer got: its "name", the importer set
// (worker) that got it, and the name of what was prepared for it ahead and
// the set that prepared it, in the order the importers got them; and how
// often a record started while another of its document was running.
class Journal {
 public:
  struct Entry {
    std::string name;
    int set;
    std::string prepared_as;
    int prepared_by;
  };
  void Start(const std::string& name, int set, const PreparedName& prepared);
  void End(const PreparedName& prepared);
  std::vector<Entry> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  int overlaps() const {
    std::lock_guard lock(mutex_);
    return overlaps_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::map<std::string, int> running_by_filter_;  // by the document's key
  int overlaps_ = 0;
};

// What an importer prepared ahead: the record's name, and the importer set
// that prepared it. Its import reaches one stored document, its deployment's
// (none without one).
struct PreparedName : PreparedRecord {
  PreparedName(RecordKind record_kind, std::string record_name, int by_set, const std::string& deployment)
      : kind(record_kind), name(std::move(record_name)), set(by_set),
        filter(deployment.empty() ? nullptr : BCON_NEW("deploymentId", BCON_UTF8(deployment.c_str()))) {}
  std::vector<PreparedDocument> Documents() const override {
    if (!filter) return {};
    return {{.database = "test", .collection = "deployments", .write = DocumentWrite::kUpsert, .filter = filter.get()}};
  }
  RecordKind kind;
  std::string name;
  int set;
  document::Bson filter;
};

void Journal::Start(const std::string& name, int set, const PreparedName& prepared) {
  std::lock_guard lock(mutex_);
  entries_.push_back({.name = name, .set = set, .prepared_as = prepared.name, .prepared_by = prepared.set});
  for (const std::string& key : DocumentKeys(&prepared)) {
    if (++running_by_filter_[key] > 1) ++overlaps_;
  }
}

void Journal::End(const PreparedName& prepared) {
  std::lock_guard lock(mutex_);
  for (const std::string& key : DocumentKeys(&prepared)) --running_by_filter_[key];
}

// Answers by the record's name: "lost…" fails at once as a store not
// reached, "oom…" throws as an allocation that failed; after `pause`, "bad…" fails, "dup…" is refused as already
// present, "old…" is skipped as present, anything else is imported.
class JournalImporter : public ProductImporter {
 public:
  JournalImporter(int set, Journal& journal, std::chrono::microseconds pause)
      : set_(set), journal_(journal), pause_(pause) {}

  Result<VpackOutcome> ImportVpack(const std::string&, ProgressMeter&) override { return VpackOutcome{}; }
  std::shared_ptr<PreparedRecord> Prepare(RecordKind kind, const InventoryRecord& record) const override {
    return std::make_shared<PreparedName>(kind, record.value("name", ""), set_, record.value("deploymentId", ""));
  }
  // Groups are imported as they come; instances as their names say.
  Result<RecordOutcome> Import(PreparedRecord& prepared) override {
    const auto& named = dynamic_cast<const PreparedName&>(prepared);
    if (named.kind == RecordKind::kGroup) return RecordOutcome::kImported;
    journal_.Start(named.name, set_, named);
    Result<RecordOutcome> imported = ImportInstance(named.name);
    journal_.End(named);
    return imported;
  }

 private:
  Result<RecordOutcome> ImportInstance(const std::string& name) {
    if (name.starts_with("lost")) {
      return Fail(errors::Error::WithCause("No suitable servers found for " + name, mongodb::ErrUnreachable));
    }
    if (name.starts_with("oom")) throw std::bad_alloc();
    std::this_thread::sleep_for(pause_);
    if (name.starts_with("bad")) return Fail("record " + name + " refused");
    if (name.starts_with("dup")) return Fail(errors::Error("already there: " + name, errors::Kind::kAlreadyExists));
    if (name.starts_with("old")) return RecordOutcome::kSkippedAsPresent;
    return RecordOutcome::kImported;
  }

  int set_;
  Journal& journal_;
  std::chrono::microseconds pause_;
};

// The tally as "<product> <kind> <count>" → value, so two tallies compare in
// one assertion and a difference names itself.
std::map<std::string, std::uint64_t> Flat(const ImportTally& tally) {
  std::map<std::string, std::uint64_t> flat;
  for (const auto& [type, counts] : tally.products()) {
    for (const auto& [kind, records] : {std::pair{"instances", counts.instances}, std::pair{"groups", counts.groups}}) {
      flat[type + " " + kind + " imported"] = records.imported;
      flat[type + " " + kind + " skipped"] = records.skipped;
      flat[type + " " + kind + " refused"] = records.refused;
      flat[type + " " + kind + " failed"] = records.failed;
    }
  }
  flat["without importer"] = tally.without_importer().instances;
  flat["unreadable"] = tally.unreadable().instances;
  return flat;
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::string> ErrorLines(const std::vector<testing::LogLine>& log) {
  std::vector<std::string> errors;
  for (const std::string& line : LevelsAndMessages(log)) {
    if (line.starts_with("error ")) errors.push_back(line);
  }
  return errors;
}

constexpr const char* kProducts[] = {"ZNCORE", "ZNICAP", "KIOSK"};

class ProductsWorkersTest : public testing::InventoryFolderTest {
 protected:
  void WriteInstances(const std::string& content) const { WriteFile("data/instance.json", content); }

  // One set of importers for every product, numbered in the order made,
  // writing to `journal`.
  ProductImporters MakeSet(Journal& journal, std::chrono::microseconds pause) {
    ProductImporters set;
    const int number = sets_made_++;
    for (const char* product : kProducts) set[product] = std::make_unique<JournalImporter>(number, journal, pause);
    return set;
  }

  // With `workers` of zero, every record goes in sequence to the first set.
  ProductsImporter Importer(std::size_t workers, Journal& journal, std::chrono::microseconds pause = {}) {
    sets_made_ = 0;
    ProductsImporter importer = NewProductsImporter(root_);
    for (auto& [product, made] : MakeSet(journal, pause)) importer.RegisterImporter(product, std::move(made));
    if (workers > 0) {
      importer.SetInstanceWorkers(workers::KeyedWorkers::Start(workers, InstanceWorkers::kQueueDepth).value(),
                                  [this, &journal, pause] {
        return WorkerImporters{nullptr, MakeSet(journal, pause)};
      });
    }
    return importer;
  }

  int sets_made_ = 0;
};

TEST(DeploymentIdOfTest, ReadsTheKeyAsTheProductImportersDo) {
  struct Case {
    const char* record;
    const char* deployment;
  };
  const Case cases[] = {
      {R"({"deploymentId":"d-1"})", "d-1"},
      {R"({"DEPLOYMENTID":"d-1"})", "d-1"},
      {R"({"productType":"ZNCORE"})", ""},
      {R"({"deploymentId":7})", ""},
      {R"({"deploymentId":null})", ""},
      {R"({"license":{"deploymentId":"inner"}})", ""},
      // The exact key wins whether the other spelling sorts before it (upper
      // case) or after it, even when it holds no text.
      {R"({"deploymentId":"exact","DEPLOYMENTID":"upper"})", "exact"},
      {R"({"deploymentId":"exact","deploymentid":"lower"})", "exact"},
      {R"({"DeploymentID":"text","deploymentId":null})", ""},
      {R"({"deploymentid":"lower","deploymentId":7})", ""},
      // Without it, keys are read in byte order and each overwrites the one
      // before; a null leaves the value as it was.
      {R"({"DEPLOYMENTID":"upper","deploymentid":"lower"})", "lower"},
      {R"({"DEPLOYMENTID":"upper","deploymentid":null})", "upper"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    auto record = DecodeInventoryRecord(c.record);
    ASSERT_TRUE(record) << record.error().message();
    EXPECT_EQ(DeploymentIdOf(*record), c.deployment);
  }
}

// A stored document's key is its database, collection and filter: the same
// document reached twice gives the same key, another filter or collection
// another; a document inserted without a filter gives none.
TEST(DocumentKeysTest, NameEachDocumentAnotherRecordCanReach) {
  struct Reaching : PreparedRecord {
    std::vector<PreparedDocument> documents;
    std::vector<PreparedDocument> Documents() const override { return documents; }
  };
  const document::Bson one(BCON_NEW("accountId", "a", "serviceID", "s-1"));
  const document::Bson same(BCON_NEW("accountId", "a", "serviceID", "s-1"));
  const document::Bson other(BCON_NEW("accountId", "a", "serviceID", "s-2"));
  Reaching reaching;
  reaching.documents = {{.database = "vantor_console", .collection = "service", .filter = one.get()},
                        {.database = "vantor_console", .collection = "service", .filter = same.get()},
                        {.database = "vantor_console", .collection = "service", .filter = other.get()},
                        {.database = "vantor_zncore", .collection = "instance", .filter = one.get()},
                        {.database = "pmp_device", .collection = "license", .write = DocumentWrite::kInsert}};
  const std::vector<std::string> keys = DocumentKeys(&reaching);
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0], keys[1]);
  EXPECT_NE(keys[0], keys[2]);
  EXPECT_NE(keys[0], keys[3]);
  EXPECT_TRUE(DocumentKeys(nullptr).empty());
}

// Records of 13 deployments in three product types, each reaching its
// deployment's document, with failures, refusals, skips and lines that reach
// no importer among them: the workers see each deployment's records one at a
// time and in file order, and count and log what a run in sequence does.
TEST_F(ProductsWorkersTest, KeepsTheRecordsOfEachDocumentInFileOrderAndCountsLikeARunInSequence) {
  const char* prefixes[] = {"ok", "ok", "ok", "bad", "dup", "old", "ok"};
  std::string content;
  std::map<std::string, std::vector<std::string>> file_order;  // by deployment
  for (int i = 0; i < 400; ++i) {
    const std::string deployment = "d-" + std::to_string(i % 13);
    const std::string name = std::string(prefixes[i % 7]) + "-" + std::to_string(i);
    content += fmt::format(R"({{"productType":"{}","deploymentId":"{}","name":"{}"}})", kProducts[i % 3],
                           deployment, name) + "\n";
    file_order[deployment].push_back(name);
    if (i % 50 == 0) content += "not json\n";
    if (i % 70 == 0) content += R"({"productType":"QJ9","deploymentId":"d-1","name":"nobody"})" "\n";
    if (i % 90 == 0) content += R"({"deploymentId":"d-2","name":"typeless"})" "\n";
  }
  WriteInstances(content);

  Journal sequence_journal;
  ProductsImporter in_sequence = Importer(0, sequence_journal);
  Status sequence_result;
  const auto sequence_log = CaptureLog([&] { sequence_result = in_sequence.Import(); });
  ASSERT_TRUE(sequence_result) << sequence_result.error().message();

  Journal journal;
  // Short pauses let the workers' records interleave.
  ProductsImporter on_workers = Importer(4, journal, std::chrono::microseconds(200));
  Status result;
  const auto log = CaptureLog([&] { result = on_workers.Import(); });
  ASSERT_TRUE(result) << result.error().message();

  EXPECT_EQ(sets_made_, 5) << "the registered set and one of each of four workers";
  std::map<std::string, std::vector<std::string>> seen;  // by deployment
  std::set<int> used;
  for (const Journal::Entry& entry : journal.entries()) {
    const std::string deployment = "d-" + std::to_string(std::stoi(entry.name.substr(entry.name.find('-') + 1)) % 13);
    seen[deployment].push_back(entry.name);
    used.insert(entry.set);
  }
  EXPECT_EQ(seen, file_order);
  EXPECT_EQ(journal.overlaps(), 0) << "two records of one deployment's document ran at once";
  // Prepared ahead by the registered importers, taken by the workers' own.
  for (const Journal* each : {&sequence_journal, &journal}) {
    for (const Journal::Entry& entry : each->entries()) EXPECT_EQ(entry.prepared_as, entry.name);
  }
  for (const Journal::Entry& entry : journal.entries()) EXPECT_EQ(entry.prepared_by, 0) << entry.name;
  EXPECT_THAT(used, Not(Contains(0))) << "no instance record went to the registered importers";
  EXPECT_GT(used.size(), 1u) << "13 deployments all went to one of four workers";

  EXPECT_EQ(Flat(on_workers.tally()), Flat(in_sequence.tally()));
  EXPECT_EQ(Flat(on_workers.tally())["ZNCORE instances failed"] + Flat(on_workers.tally())["KIOSK instances failed"] +
                Flat(on_workers.tally())["ZNICAP instances failed"],
            57u);
  EXPECT_EQ(Sorted(ErrorLines(log)), Sorted(ErrorLines(sequence_log)));
  EXPECT_THAT(ErrorLines(log), Contains("error Failed to process JSON, error: record bad-3 refused"));
  EXPECT_THAT(LevelsAndMessages(log), Contains("info Importing instances completed"));
}

// A line too long for the reader ends the stream; the records handed over
// before it are all imported first, and the error is the one a run in
// sequence ends with.
TEST_F(ProductsWorkersTest, AReadErrorEndsTheStreamAfterTheRecordsHandedOverFinish) {
  std::string content;
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) {
    names.push_back("ok-" + std::to_string(i));
    content += fmt::format(R"({{"productType":"ZNCORE","deploymentId":"d-{}","name":"{}"}})", i % 5, names.back()) +
               "\n";
  }
  content += std::string(ProductsImporter::kInventoryLineLimit + 1, 'x') + "\n" +
             R"({"productType":"ZNCORE","deploymentId":"d-0","name":"after"})" "\n";
  WriteInstances(content);

  std::string sequence_error;
  {
    Journal journal;
    ProductsImporter importer = Importer(0, journal);
    Status result;
    CaptureLog([&] { result = importer.Import(); });
    ASSERT_FALSE(result);
    sequence_error = result.error().message();
  }

  Journal journal;
  ProductsImporter importer = Importer(3, journal, std::chrono::milliseconds(5));
  Status result;
  const auto log = CaptureLog([&] { result = importer.Import(); });

  ASSERT_FALSE(result);
  EXPECT_TRUE(errors::Is(result.error(), fsutil::ErrLineTooLong)) << result.error().message();
  EXPECT_EQ(result.error().message(), sequence_error);
  std::vector<std::string> imported;
  for (const Journal::Entry& entry : journal.entries()) imported.push_back(entry.name);
  EXPECT_EQ(Sorted(imported), Sorted(names));
  EXPECT_EQ(importer.tally().products().at("ZNCORE").instances.imported, 40u);
  EXPECT_THAT(LevelsAndMessages(log), Not(Contains("info Importing instances completed")));
  EXPECT_THAT(LevelsAndMessages(log), Not(Contains(StartsWith("info Start importing groups"))));
}

// After a record fails because the store was not reached, the store is
// checked once: when it answers, the stream goes on; when it does not, the
// feeding stops, what is queued is dropped and the import ends with that
// record's failure.
TEST_F(ProductsWorkersTest, AStoreThatDoesNotAnswerItsCheckEndsTheStream) {
  constexpr int kRecords = 60;
  std::string content;
  for (int i = 0; i < kRecords; ++i) {
    const std::string name = (i == 0 || i == 30 ? "lost-" : "ok-") + std::to_string(i);
    content += fmt::format(R"({{"productType":"ZNICAP","deploymentId":"d-{}","name":"{}"}})", i % 7, name) + "\n";
  }
  WriteInstances(content);
  WriteFile("data/group.json", R"({"productType":"ZNICAP","name":"g"})" "\n");

  for (const bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "the store answers" : "the store does not answer");
    Journal journal;
    // The first record fails at once, while the other worker's first takes
    // a while and both queues fill.
    ProductsImporter importer = Importer(2, journal, std::chrono::milliseconds(20));
    std::atomic<int> checks{0};
    importer.SetStoreCheck([&]() -> Status {
      ++checks;
      if (answers) return {};
      return Fail("ping mongo: connection refused");
    });

    Status result;
    const auto log = CaptureLog([&] { result = importer.Import(); });

    if (answers) {
      EXPECT_TRUE(result) << result.error().message();
      EXPECT_EQ(checks.load(), 2);
      EXPECT_EQ(journal.entries().size(), static_cast<std::size_t>(kRecords));
      EXPECT_THAT(LevelsAndMessages(log), Not(Contains(HasSubstr("Store does not answer"))));
      continue;
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "import instances: import instances: No suitable servers found for lost-0");
    EXPECT_TRUE(errors::Is(result.error(), mongodb::ErrUnreachable));
    EXPECT_EQ(checks.load(), 1);
    // The failed record and the one the other worker was importing, give or
    // take a record of a slow machine; the full queues are dropped and the
    // rest of the file is never handed over.
    EXPECT_LE(journal.entries().size(), 4u);
    EXPECT_THAT(LevelsAndMessages(log),
                Contains("error Store does not answer, ending the import, error: ping mongo: connection refused"));
    EXPECT_THAT(LevelsAndMessages(log),
                Contains("error Failed to process JSON, error: No suitable servers found for lost-0"));
    EXPECT_THAT(LevelsAndMessages(log), Not(Contains(StartsWith("info Start importing groups"))));
  }
}

TEST_F(ProductsWorkersTest, ARecordWhoseImportThrowsEndsTheImportWithAnError) {
  std::string content;
  for (int i = 0; i < 60; ++i) {
    const std::string name = (i == 10 ? "oom-" : "ok-") + std::to_string(i);
    content += fmt::format(R"({{"productType":"ZNCORE","deploymentId":"d-{}","name":"{}"}})", i % 7, name) + "\n";
  }
  WriteInstances(content);
  WriteFile("data/group.json", R"({"productType":"ZNCORE","name":"g"})" "\n");

  Journal journal;
  ProductsImporter importer = Importer(3, journal, std::chrono::milliseconds(2));
  Status result;
  const auto log = CaptureLog([&] { result = importer.Import(); });

  ASSERT_FALSE(result);
  EXPECT_TRUE(errors::Is(result.error(), errors::ErrOutOfMemory)) << result.error().message();
  EXPECT_THAT(result.error().message(), HasSubstr("import on the instance workers: out of memory"));
  EXPECT_LT(journal.entries().size(), 60u) << "the records queued behind it still ran";
  EXPECT_THAT(LevelsAndMessages(log), Not(Contains("info Importing instances completed")));
  EXPECT_THAT(LevelsAndMessages(log), Not(Contains(StartsWith("info Start importing groups"))));
}

TEST_F(ProductsWorkersTest, WorkersThatCannotBeGivenImportersEndTheStreamBeforeItsFirstRecord) {
  WriteInstances(R"({"productType":"ZNCORE","deploymentId":"d-1","name":"ok-1"})" "\n");
  Journal journal;
  ProductsImporter importer = Importer(0, journal);
  int made = 0;
  importer.SetInstanceWorkers(workers::KeyedWorkers::Start(3, InstanceWorkers::kQueueDepth).value(),
                              [&]() -> Result<WorkerImporters> {
    if (++made == 3) return Fail("no connection for worker 3 of 2");
    return WorkerImporters{nullptr, MakeSet(journal, {})};
  });

  const Status result = importer.Import();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(),
            "import instances: import instances: instance workers: no connection for worker 3 of 2");
  EXPECT_THAT(journal.entries(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace vx8importer
