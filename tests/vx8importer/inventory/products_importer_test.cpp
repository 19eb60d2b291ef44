// The products importer against real files in a temporary folder, with
// recording product importers and the logger's real output.

#include "vx8importer/inventory/products_importer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commons/fsutil/line_scanner.h"
#include "inventory_folder.h"
#include "products_log_capture.h"
#include "record_importer.h"

namespace vx8importer {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testing::CaptureLog;
using testing::LevelsAndMessages;

// One call a product importer received: "instance KIOSK", "group QJ5", "vpack KIOSK".
struct Call {
  std::string what;
  // Left empty for a vpack call, which is about a folder and not a record.
  InventoryRecord record;
  // The path handed to ImportVpack, kept as received so a test can check its spelling; empty for
  // group and instance calls.
  std::string folder;
};

// Each call goes into a list shared with the test, because the importer object itself is handed
// over to the ProductsImporter. Importers of several products append to the same list, so it also
// shows the order of calls across products.
class RecordingImporter : public testing::RecordImporter {
 public:
  RecordingImporter(std::string product, std::shared_ptr<std::vector<Call>> calls, bool fails = false)
      : product_(std::move(product)), calls_(std::move(calls)), fails_(fails) {}

  Result<RecordOutcome> ImportGroup(const InventoryRecord& record) override {
    return Record({"group " + product_, record, ""});
  }
  Result<RecordOutcome> ImportInstance(const InventoryRecord& record) override {
    return Record({"instance " + product_, record, ""});
  }
  Result<VpackOutcome> ImportVpack(const std::string& folder, ProgressMeter&) override {
    // Record answers with a RecordOutcome, so a refusal has to be wrapped again as a failed
    // VpackOutcome. The counts returned on success are made up: one file, and as many bytes as the
    // path has characters.
    if (auto recorded = Record({"vpack " + product_, {}, folder}); !recorded) return Fail(recorded.error());
    return VpackOutcome{.files = 1, .bytes = folder.size(), .failed_folders = 0};
  }

 private:
  Result<RecordOutcome> Record(Call call) {
    // The call is stored before the refusal, so a failing importer's calls are seen too. In the
    // first test "instance ZNCORE" is in the list although that record ends as an error.
    calls_->push_back(std::move(call));
    if (fails_) return Fail(product_ + " importer refuses it");
    return RecordOutcome::kImported;
  }
  std::string product_;
  std::shared_ptr<std::vector<Call>> calls_;
  bool fails_;
};

// Reduces the calls to their labels, so a test can compare kind, product and order in one
// assertion and look at records or folders separately.
std::vector<std::string> Whats(const std::vector<Call>& calls) {
  std::vector<std::string> out;
  for (const Call& call : calls) out.push_back(call.what);
  return out;
}

class ProductsImporterTest : public testing::InventoryFolderTest {
 protected:
  // An importer on the root with recording importers for `products`; those
  // in `failing` refuse everything.
  ProductsImporter Importer(std::vector<std::string> products, std::vector<std::string> failing = {}) {
    ProductsImporter importer = NewProductsImporter(root_);
    for (const auto& product : products) {
      importer.RegisterImporter(product, std::make_unique<RecordingImporter>(product, calls_, false));
    }
    for (const auto& product : failing) {
      importer.RegisterImporter(product, std::make_unique<RecordingImporter>(product, calls_, true));
    }
    return importer;
  }

  // One list for every importer a test makes. Tests that loop over cases build a new importer each
  // round but keep this list, so they must clear it first.
  std::shared_ptr<std::vector<Call>> calls_ = std::make_shared<std::vector<Call>>();
};

TEST_F(ProductsImporterTest, StreamsEveryKindOfLineAndGoesOnAfterEachBadOne) {
  WriteFile("data/instance.json",
            "\n"
            "{\"productType\":\"KIOSK\",\"name\":\"k1\",\"createdAt\":9007199254740993}\r\n"
            "\r\n"
            "   \n"
            "null\n"
            "{\"productType\":7,\"name\":\"n7\"}\n"
            "{\"productType\":\"kiosk\",\"name\":\"lower\"}\n"
            "{\"name\":\"no-type\",\"apiKey\":\"secret-api-key\",\"ApiKey\":\"other-secret\",\"size\":1234567}\n"
            "[1,2]\n"
            "{\"productType\":\"ZNCORE\",\"name\":\"c1\",\"DeploymentID\":\"dep-c1\"}\n"
            "{\"productType\":\"KIOSK\",\"name\":\"last\"}");
  ProductsImporter importer = Importer({"KIOSK"}, {"ZNCORE"});

  Status result;
  auto log = CaptureLog([&] { result = importer.Import(); });

  // Six of the lines end as errors, yet the import as a whole succeeds: a bad record is logged and
  // counted, and the stream goes on.
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // Asserted, not just expected, because the lines below index into the list and need its three
  // entries.
  ASSERT_THAT(Whats(*calls_), ElementsAre("instance KIOSK", "instance ZNCORE", "instance KIOSK"));
  EXPECT_EQ((*calls_)[0].record["name"], "k1");
  EXPECT_EQ((*calls_)[2].record["name"], "last");
  const std::string data = root_ + "/data";
  // The blank lines leave no entry. Both spellings of the API key are missing from the shown map,
  // and 1234567 appears as 1.234567e+06 because numbers are held as doubles. A missing group file
  // or vpack folder is logged as info and its stage is skipped.
  EXPECT_THAT(LevelsAndMessages(log),
              ElementsAre(Eq("info Start importing instances"),
                          StartsWith("error Failed to unmarshal JSON, error: "),  // the line of spaces
                          Eq("error Failed to process JSON, error: productType is required in instance: map[]"),
                          Eq("error Failed to process JSON, error: productType is required in instance: "
                             "map[name:n7 productType:7]"),
                          Eq("info No instance importer implementation found for product type: kiosk"),
                          Eq("error Failed to process JSON, error: productType is required in instance: "
                             "map[name:no-type size:1.234567e+06]"),
                          StartsWith("error Failed to unmarshal JSON, error: "),  // [1,2]
                          Eq("error Failed to process JSON, error: ZNCORE importer refuses it"),
                          Eq("info Importing instances completed"), Eq("info Start importing groups"),
                          StartsWith("info Group file does not exist, error: stat " + data + "/group.json: "),
                          Eq("info Skipping group import"), Eq("info Start importing vpack"),
                          StartsWith("info Vpack path does not exist, error: stat " + root_ + "/vpack: "),
                          Eq("info Skipping vpack import")))
      << testing::AllText(log);
  // Both key values in the inventory contain this word, so one search over the raw lines covers
  // messages and structured fields alike.
  EXPECT_THAT(testing::AllText(log), Not(HasSubstr("secret")));
  // Each failed line says where it is: its line in the file (blank lines
  // counted), and the product type and deployment where the record has them.
  std::vector<std::string> places;
  for (const testing::LogLine& line : log) {
    if (line.level != "error") continue;
    places.push_back(line.entry["file"].get<std::string>() + ":" + line.entry["line"].dump() + " " +
                     line.entry.value("productType", nlohmann::json()).dump() + " " +
                     line.entry.value("deploymentId", nlohmann::json()).dump());
  }
  EXPECT_THAT(places, ElementsAre("instance.json:4 null null", "instance.json:5 null null",
                                  "instance.json:6 null null", "instance.json:8 null null",
                                  "instance.json:9 null null", "instance.json:10 \"ZNCORE\" \"dep-c1\""));

  // Counted from what each line came to: the spaces, null, the number type,
  // the record without a type and [1,2] are not records an importer saw.
  const ImportTally& tally = importer.tally();
  // ZNCORE has an entry although its only record failed, while "kiosk" has none, being counted
  // under without_importer.
  ASSERT_EQ(tally.products().size(), 2u);
  EXPECT_EQ(tally.products().at("KIOSK").instances.imported, 2u);
  EXPECT_EQ(tally.products().at("KIOSK").instances.total(), 2u);
  EXPECT_EQ(tally.products().at("ZNCORE").instances.failed, 1u);
  EXPECT_EQ(tally.products().at("ZNCORE").instances.total(), 1u);
  EXPECT_EQ(tally.without_importer().instances, 1u);
  EXPECT_EQ(tally.unreadable().instances, 5u);
  EXPECT_EQ(tally.unreadable().groups, 0u);
  // The five unreadable lines (4, 5, 6, 8 and 9) plus the record ZNCORE refused. The line without
  // an importer is not a failure.
  EXPECT_EQ(tally.failures(), 6u);
  ASSERT_EQ(tally.failed_records().count(), 6u);
  EXPECT_EQ(tally.failed_records().first().back().Text(), "instance.json:10: ZNCORE importer refuses it");
}

// Outcomes are counted per product type and kind; a refusal because the
// target holds the record already is told apart from other failures.
TEST_F(ProductsImporterTest, TallyKeepsWhatEachImporterAnswered) {
  // The record itself says how it is to be answered, so the inventory lines below double as the
  // script of the test.
  class AnsweringImporter : public testing::RecordImporter {
   public:
    Result<RecordOutcome> ImportGroup(const InventoryRecord& record) override { return Answer(record); }
    Result<RecordOutcome> ImportInstance(const InventoryRecord& record) override { return Answer(record); }
    Result<VpackOutcome> ImportVpack(const std::string&, ProgressMeter&) override {
      // A successful answer that still reports a failed folder, which has to reach the tally's
      // failures.
      return VpackOutcome{.files = 3, .bytes = 300, .failed_folders = 1};
    }

   private:
    static Result<RecordOutcome> Answer(const InventoryRecord& record) {
      // Requires a text "answer" in each record that gets here. The NONE line has none, but no
      // importer is registered for it, so it does not arrive.
      const std::string answer = record["answer"];
      if (answer == "skip") return RecordOutcome::kSkippedAsPresent;
      // The error carries the kind kAlreadyExists and is expected under refused, whereas the plain
      // text failure on the next line is expected under failed.
      if (answer == "refuse") return Fail(errors::Error("group with ID g already exists", errors::Kind::kAlreadyExists));
      if (answer == "fail") return Fail("broken record");
      return RecordOutcome::kImported;
    }
  };
  WriteFile("data/instance.json",
            "{\"productType\":\"QJ5\",\"answer\":\"import\"}\n"
            "{\"productType\":\"QJ5\",\"answer\":\"skip\"}\n"
            "{\"productType\":\"QJ5\",\"answer\":\"skip\"}\n"
            "{\"productType\":\"QJ5\",\"answer\":\"fail\"}\n");
  WriteFile("data/group.json",
            "{\"productType\":\"QJ5\",\"answer\":\"refuse\"}\n"
            "{\"productType\":\"QJ5\",\"answer\":\"import\"}\n"
            "{\"productType\":\"NONE\"}\n"
            "{\"answer\":\"import\"}\n");
  // The lower-case folder belongs to the importer registered as QJ5; the folder "none" has no
  // importer and adds neither a product entry nor a failure.
  MakeFolder("vpack/qj5");
  MakeFolder("vpack/none");
  ProductsImporter importer = NewProductsImporter(root_);
  importer.RegisterImporter("QJ5", std::make_unique<AnsweringImporter>());

  Status result;
  auto log = CaptureLog([&] { result = importer.Import(); });

  ASSERT_TRUE(result.has_value()) << result.error().message();
  // The refusal is still logged as the failed record it is.
  EXPECT_THAT(LevelsAndMessages(log),
              ::testing::Contains("error Failed to process JSON, error: group with ID g already exists"));
  const ImportTally& tally = importer.tally();
  ASSERT_EQ(tally.products().size(), 1u);
  const ProductCounts& qj5 = tally.products().at("QJ5");
  // All four counters are compared at once, so a record counted in the wrong place shows up
  // together with the place it is missing from.
  EXPECT_EQ((std::vector<std::uint64_t>{qj5.instances.imported, qj5.instances.skipped, qj5.instances.refused,
                                        qj5.instances.failed}),
            (std::vector<std::uint64_t>{1, 2, 0, 1}));
  EXPECT_EQ((std::vector<std::uint64_t>{qj5.groups.imported, qj5.groups.skipped, qj5.groups.refused,
                                        qj5.groups.failed}),
            (std::vector<std::uint64_t>{1, 0, 1, 0}));
  EXPECT_EQ(qj5.vpack.files, 3u);
  EXPECT_EQ(qj5.vpack.bytes, 300u);
  EXPECT_EQ(qj5.vpack.failed_folders, 1u);
  EXPECT_EQ(tally.without_importer().groups, 1u);
  EXPECT_EQ(tally.unreadable().groups, 1u);
  // The failed instance, the record without a type and the failed vpack
  // folder; the refusal is not among them, nor among the records listed.
  EXPECT_EQ(tally.failures(), 3u);
  // Two entries against three failures: the failed vpack folder is counted, but it is not a record
  // of an inventory file and is not listed.
  std::vector<std::string> listed;
  for (const FailedRecord& failed : tally.failed_records().first()) listed.push_back(failed.Text());
  // Where and why, never what the record holds.
  EXPECT_THAT(listed, ElementsAre("instance.json:4: broken record", "group.json:4: productType is required in group"));
}

TEST_F(ProductsImporterTest, NumbersReachProductImportersAsDoubles) {
  // A record is read as a decoder into untyped values reads it: an integer
  // too long for a double arrives rounded, and "5" and "5.0" are the same.
  WriteFile("data/instance.json",
            "{\"productType\":\"KIOSK\",\"big\":9007199254740993,\"whole\":5,\"fraction\":5.0,\"huge\":"
            "123456789012345678901234567890}\n");
  ProductsImporter importer = Importer({"KIOSK"});

  // A failed assertion in here leaves only the lambda, so the number of calls is checked again
  // before the record is used.
  CaptureLog([&] { ASSERT_TRUE(importer.ImportInstances().has_value()); });

  ASSERT_EQ(calls_->size(), 1u);
  const InventoryRecord& record = (*calls_)[0].record;
  // The JSON library would by default keep 5 as an integer. The type is checked for each key
  // because the comparison of "whole" with "fraction" below goes by value and would hold for an
  // integer 5 as well.
  for (const char* key : {"big", "whole", "fraction", "huge"}) {
    EXPECT_TRUE(record[key].is_number_float()) << key;
  }
  // 9007199254740993 is 2^53 + 1, which a double cannot hold; it lies halfway between two doubles
  // and rounds to the even one, 9007199254740992.
  EXPECT_EQ(record["big"].get<double>(), 9007199254740992.0);
  EXPECT_EQ(record["whole"], record["fraction"]);
  EXPECT_EQ(record["huge"].get<double>(), 1.2345678901234568e29);
}

TEST_F(ProductsImporterTest, InstancesThenGroupsThenVpacks) {
  // The group file is written before the instance file, so the order of the calls comes from the
  // importer and not from the order of creation.
  WriteFile("data/group.json",
            "{\"productType\":\"QJ5\",\"name\":\"g1\"}\n"
            "{\"productType\":\"UNKNOWN\"}\n"
            "{\"apiKey\":\"group-secret\"}\n"
            "{\"productType\":\"KIOSK\",\"name\":\"g2\"}\n");
  WriteFile("data/instance.json",
            "{\"productType\":\"QJ5\",\"name\":\"i1\"}\n"
            "{\"productType\":\"KIOSK\",\"name\":\"i2\"}\n");
  MakeFolder("vpack/qj5");
  MakeFolder("vpack/KIOSK");
  ProductsImporter importer = Importer({"KIOSK", "QJ5"});

  Status result;
  auto log = CaptureLog([&] { result = importer.Import(); });

  ASSERT_TRUE(result.has_value()) << result.error().message();
  // Records keep the order of their file, QJ5 before KIOSK for instances. Vpack folders go by name
  // in byte order, so "KIOSK" comes before "qj5" because "K" sorts before "q".
  EXPECT_THAT(Whats(*calls_), ElementsAre("instance QJ5", "instance KIOSK", "group QJ5", "group KIOSK",
                                          "vpack KIOSK", "vpack QJ5"));
  // The record holding just an API key is shown as map[], the key being left out. The folder "qj5"
  // is reported under the upper-case product type.
  EXPECT_THAT(LevelsAndMessages(log),
              ElementsAre("info Start importing instances", "info Importing instances completed",
                          "info Start importing groups",
                          "info No group importer implementation found for product type: UNKNOWN",
                          "error Failed to process JSON, error: productType is required in group: map[]",
                          "info Importing groups completed", "info Start importing vpack",
                          "info Successfully imported all vpacks for product type: KIOSK",
                          "info Successfully imported all vpacks for product type: QJ5",
                          "info Importing vpack completed"))
      << testing::AllText(log);
}

TEST_F(ProductsImporterTest, VpackFoldersMatchTheirProductInAnyCaseAndKeepTheirPath) {
  MakeFolder("vpack/kiosk");
  MakeFolder("vpack/ZNCORE");
  MakeFolder("vpack/other");
  WriteFile("vpack/readme.txt", "not a product");
  // QJ5 has an importer, but only folders count as vpacks: this file causes no call and no log
  // line.
  WriteFile("vpack/QJ5", "a plain file named like a product");
  ProductsImporter importer = Importer({"KIOSK", "QJ5"}, {"ZNCORE"});

  Status result;
  // Runs the vpack stage alone, so the "Start importing vpack" line that Import logs is not among
  // the expected ones.
  auto log = CaptureLog([&] { result = importer.ImportVpack(); });

  ASSERT_TRUE(result.has_value()) << result.error().message();
  // Byte order: upper-case names sort before lower-case ones.
  ASSERT_THAT(Whats(*calls_), ElementsAre("vpack ZNCORE", "vpack KIOSK"));
  // The importer gets the name as it is on disk, which matters where file names are
  // case-sensitive; the upper-case form is used for matching, logging and counting.
  EXPECT_EQ((*calls_)[0].folder, root_ + "/vpack/ZNCORE");
  EXPECT_EQ((*calls_)[1].folder, root_ + "/vpack/kiosk");
  EXPECT_THAT(LevelsAndMessages(log),
              ElementsAre("error Failed to import vpack for product type: ZNCORE, error: ZNCORE importer refuses it",
                          "info Successfully imported all vpacks for product type: KIOSK",
                          "warn No vpack importer implementation found for product type: OTHER",
                          "info Importing vpack completed"))
      << testing::AllText(log);
  // A product importer that fails on its folder counts one failed folder.
  EXPECT_EQ(importer.tally().products().at("ZNCORE").vpack.failed_folders, 1u);
  EXPECT_EQ(importer.tally().products().at("KIOSK").vpack.files, 1u);
  EXPECT_EQ(importer.tally().products().count("OTHER"), 0u);
}

// Each case breaks one of the three stages. Unlike a bad record or a missing path, something of
// the wrong kind at the path ends the import with an error, and the expected calls show that the
// stages before it had already run.
TEST_F(ProductsImporterTest, UnreadableInventoryOrVpackFolderFailsTheImport) {
  struct Case {
    std::string name;
    std::string folder_in_the_way;  // a folder where a file is expected, or the reverse
    bool vpack_is_a_file;
    // Only the start is compared, since the text after it is the reason for the failed read or
    // open.
    std::string expected_prefix;
    std::vector<std::string> expected_calls;
  };
  const std::vector<Case> cases = {
      {"instance file is a folder", "data/instance.json", false,
       "import instances: import instances: read " + root_ + "/data/instance.json: ", {}},
      {"group file is a folder", "data/group.json", false,
       "import groups: import groups: read " + root_ + "/data/group.json: ", {"instance KIOSK"}},
      {"vpack is a file", "", true, "import vpack: read vpack path: open " + root_ + "/vpack: ",
       {"instance KIOSK", "group KIOSK"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one root, and the first leaves a folder where the next needs to write
    // instance.json, so both trees are cleared each round. Removing a path that does not exist is
    // no error.
    std::filesystem::remove_all(std::filesystem::path(root_) / "data");
    std::filesystem::remove_all(std::filesystem::path(root_) / "vpack");
    calls_->clear();
    WriteFile("data/instance.json", "{\"productType\":\"KIOSK\"}\n");
    WriteFile("data/group.json", "{\"productType\":\"KIOSK\"}\n");
    if (!c.folder_in_the_way.empty()) {
      // The file has to go first, as a folder cannot be created on a path that a file occupies.
      std::filesystem::remove(std::filesystem::path(root_) / c.folder_in_the_way);
      MakeFolder(c.folder_in_the_way);
    }
    if (c.vpack_is_a_file) WriteFile("vpack", "not a folder");
    ProductsImporter importer = Importer({"KIOSK"});

    Status result;
    CaptureLog([&] { result = importer.Import(); });

    ASSERT_FALSE(result.has_value());
    EXPECT_THAT(result.error().message(), StartsWith(c.expected_prefix));
    EXPECT_THAT(Whats(*calls_), ElementsAreArray(c.expected_calls));
  }
}

// A record line padded to exactly `size` bytes, without its line break.
std::string RecordOfSize(std::size_t size, std::string_view name) {
  // Here `size` must be at least the length of head and tail together, because the subtraction is
  // unsigned. For 64 bytes and the name "after", the head takes 45 and the tail 2, which leaves 17
  // for the padding.
  std::string head = "{\"productType\":\"KIOSK\",\"name\":\"" + std::string(name) + "\",\"pad\":\"";
  std::string tail = "\"}";
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

TEST_F(ProductsImporterTest, LinesUpToTheTenMebibyteBufferAreReadLongerOnesStopTheStream) {
  constexpr std::size_t kBuffer = ProductsImporter::kInventoryLineLimit;
  struct Case {
    std::string name;
    std::string content;
    bool fits;
    std::vector<std::string> expected_names;  // when it fits
  };
  const std::string first = "{\"productType\":\"KIOSK\",\"name\":\"first\"}\n";
  // The longest line that fits has kBuffer - 1 bytes, with or without a line break: the break
  // takes the last byte of the buffer, and a final line without one must still leave that byte
  // free. So kBuffer bytes are too many in both forms. Cases that do not fit leave expected_names
  // empty, as it is not looked at.
  const std::vector<Case> cases = {
      {"line and break fill the buffer", first + RecordOfSize(kBuffer - 1, "big") + "\n" + RecordOfSize(64, "after"),
       true, {"first", "big", "after"}},
      {"last line without break one byte short", first + RecordOfSize(kBuffer - 1, "big"), true, {"first", "big"}},
      {"line and break one byte over", first + RecordOfSize(kBuffer, "big") + "\n" + RecordOfSize(64, "after"),
       false},
      {"last line of exactly 10 MiB without break", first + RecordOfSize(kBuffer, "big"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls_->clear();
    // Opening the file for writing truncates it, so each case replaces the content of the one
    // before.
    WriteFile("data/instance.json", c.content);
    ProductsImporter importer = Importer({"KIOSK"});

    Status result;
    CaptureLog([&] { result = importer.Import(); });

    std::vector<std::string> names;
    for (const Call& call : *calls_) names.push_back(call.record["name"]);
    if (c.fits) {
      ASSERT_TRUE(result.has_value()) << result.error().message();
      EXPECT_EQ(names, c.expected_names);
    } else {
      ASSERT_FALSE(result.has_value());
      // The named error is found beneath the prefixes each stage has added, so a caller can
      // recognise it without reading the message.
      EXPECT_TRUE(errors::Is(result.error(), fsutil::ErrLineTooLong)) << result.error().message();
      EXPECT_THAT(result.error().message(),
                  StartsWith("import instances: import instances: read " + root_ + "/data/instance.json: line 2 "));
      EXPECT_THAT(names, ElementsAre("first"));  // the rest of the file is not read
    }
  }
}

}  // namespace
}  // namespace vx8importer
