// Runs killed with SIGKILL at ten points spread over a mixed inventory of
// thousands of records (Core and ICAP instances, QJ4 and QJ5 devices, groups
// of each), each followed by a second run over the same backup: the second
// run completes what the killed one left half-written, so the store ends as
// one clean run leaves it, with no document doubled or left without the
// document it belongs to, and nothing of the killed run left on disk.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "faults_fixture.h"

namespace faults {
namespace {

using nlohmann::json;
using ::testing::IsEmpty;

constexpr int kKillPoints = 10;

// The documents a kiosk import writes that another belongs to, and where
// what they belong to is found: a collection and its key holding the same
// value. A document whose key matches none of its places is an orphan.
struct Belonging {
  const char* collection;  // "<database>.<collection>"
  const char* key;
  std::vector<std::pair<const char*, const char*>> places;
};

const std::vector<Belonging> kBelongings = {
    {"pmp_device.policies",
     "policyId",
     {{"pmp_device.qj5s", "instancePolicyID"}, {"pmp_device.groups", "policyId"}, {"pmp_device.qj4_groups", "policyId"}}},
    {"pmp_device.policy_configurations", "policyId", {{"pmp_device.policies", "policyId"}}},
    {"pmp_device.qj4_licenses", "deviceID", {{"pmp_device.qj4_devices", "deviceID"}}},
    {"vantor_console.devices", "deviceID", {{"pmp_device.qj4_devices", "deviceID"}, {"pmp_device.qj5s", "device_id"}}},
};

// The keys that identify one document of each collection a kiosk import
// inserts into: two documents with the same values are one stored twice.
const std::map<std::string, std::vector<const char*>> kIdentifyingKeys = {
    {"pmp_device.qj4_devices", {"accountID", "deviceID"}},
    {"pmp_device.qj5s", {"account_id", "device_id"}},
    {"pmp_device.qj4_licenses", {"accountID", "deviceID"}},
    {"pmp_device.qj4_groups", {"accountId", "groupId"}},
    {"pmp_device.groups", {"accountId", "groupId"}},
    {"pmp_device.policies", {"accountId", "policyName"}},
    {"pmp_device.policy_configurations", {"accountId", "policyId", "pathId"}},
    {"pmp_device.qj4_vpacks", {"ownerType", "ownerID", "pathID"}},
    {"vantor_console.devices", {"account_id", "deviceID"}},
    {"vantor_console.groups", {"account_id", "groupID"}},
};

using Snapshot = std::map<std::string, std::vector<json>>;

std::string Text(const json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// What is wrong with the kiosk documents of `store`: each orphan and each
// document stored twice, named by its collection and keys.
std::vector<std::string> Damage(const Snapshot& store) {
  std::vector<std::string> damage;
  const auto documents = [&store](const std::string& collection) -> const std::vector<json>& {
    static const std::vector<json> kNone;
    const auto found = store.find(collection);
    return found == store.end() ? kNone : found->second;
  };
  const auto values = [&](const char* collection, const char* key) {
    std::set<std::string> found;
    for (const json& document : documents(collection)) {
      if (document.contains(key)) found.insert(Text(document[key]));
    }
    return found;
  };
  for (const Belonging& belonging : kBelongings) {
    std::set<std::string> owners;
    for (const auto& [collection, key] : belonging.places) owners.merge(values(collection, key));
    for (const json& document : documents(belonging.collection)) {
      if (!owners.contains(Text(document.value(belonging.key, json())))) {
        damage.push_back(fmt::format("orphan in {}: {} {}", belonging.collection, belonging.key,
                                     Text(document.value(belonging.key, json()))));
      }
    }
  }
  const std::set<std::string> qj4_devices = values("pmp_device.qj4_devices", "deviceID");
  const std::set<std::string> policies = values("pmp_device.policies", "policyId");
  for (const json& configuration : documents("pmp_device.qj4_vpacks")) {
    const std::string owner = Text(configuration.value("ownerID", json()));
    const bool owned = configuration.value("ownerType", "") == "device" ? qj4_devices.contains(owner)
                                                                         : policies.contains(owner);
    if (!owned) damage.push_back("orphan in pmp_device.qj4_vpacks: ownerID " + owner);
  }
  for (const auto& [collection, keys] : kIdentifyingKeys) {
    std::set<std::string> seen;
    for (const json& document : documents(collection)) {
      std::string identity;
      for (const char* key : keys) identity += Text(document.value(key, json())) + " ";
      if (!seen.insert(identity).second) damage.push_back(fmt::format("twice in {}: {}", collection, identity));
    }
  }
  return damage;
}

// Each collection's documents as after the clean run, the first few that
// differ shown whole (an identifier numbered differently shifts the numbers
// of those after it).
void ExpectSameDocuments(const e2e::StoreDocuments& documents, const e2e::StoreDocuments& clean) {
  const auto names = [](const e2e::StoreDocuments& store) {
    std::vector<std::string> collections;
    for (const auto& [collection, list] : store) collections.push_back(collection);
    return collections;
  };
  ASSERT_EQ(names(documents), names(clean));
  for (const auto& [collection, list] : clean) {
    SCOPED_TRACE(collection);
    const std::vector<json>& found = documents.at(collection);
    EXPECT_EQ(found.size(), list.size());
    int shown = 0;
    for (std::size_t i = 0; i < std::min(found.size(), list.size()) && shown < 3; ++i) {
      if (found[i] == list[i]) continue;
      ++shown;
      ADD_FAILURE() << "document " << i << ":\n" << found[i].dump() << "\nafter the clean run:\n" << list[i].dump();
    }
  }
}

class KilledRunsTest : public FaultsTest {
 protected:
  // The records stored so far, as the documents written last for each: the
  // platform devices, services and groups.
  std::int64_t Progress(e2e::TargetStore& store) const {
    std::int64_t progress = 0;
    for (const char* collection : {"devices", "service", "groups"}) {
      auto count = store.Count("vantor_console", collection);
      if (!count) {
        ADD_FAILURE() << count.error().message();
        return -1;
      }
      progress += *count;
    }
    return progress;
  }

  // Waits until the store's progress reaches `target` while the program
  // runs; false when it ended first or after two minutes.
  bool WaitForProgress(e2e::RunningProgram& program, e2e::TargetStore& store, std::int64_t target) const {
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline && !program.Ended()) {
      const std::int64_t progress = Progress(store);
      if (progress < 0) return false;
      if (progress >= target) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }

  Snapshot RawStore() const {
    Snapshot snapshot;
    const json all = StoreSnapshot();
    for (const char* database : {"pmp_device", "vantor_console"}) {
      for (const auto& [collection, list] : all[database].items()) {
        snapshot[std::string(database) + "." + collection] = list.get<std::vector<json>>();
      }
    }
    return snapshot;
  }

  // Every document of the databases an import writes, canonicalised, the
  // times of every run of this case taken as the runs' own.
  e2e::StoreDocuments Documents() const {
    const std::vector<std::string> databases(std::begin(kImportedDatabases), std::end(kImportedDatabases));
    auto documents = platform_->ReadDocuments(BackupKind::kMixed, databases,
                                              e2e::RunTimes{started_, std::chrono::system_clock::now() + 1s});
    if (!documents) {
      ADD_FAILURE() << documents.error().message();
      return {};
    }
    return *documents;
  }

  const std::chrono::system_clock::time_point started_ = std::chrono::system_clock::now() - 1s;
};

TEST_F(KilledRunsTest, TheNextRunLeavesTheStoreAsOneCleanRun) {
  auto store = e2e::TargetStore::Connect(platform_->mongod().password(), platform_->mongod().ca_file());
  ASSERT_TRUE(store) << store.error().message();
  const std::int64_t seeded = Progress(**store);
  const FinishedRun clean = RunImporter(BackupKind::kMixed, Installation());
  ASSERT_EQ(clean.status, 0) << clean.shown;
  const std::int64_t records = Progress(**store) - seeded;
  ASSERT_GT(records, 2000) << "the mixed inventory is smaller than it should be";
  const e2e::StoreDocuments clean_documents = Documents();
  ASSERT_THAT(Damage(RawStore()), IsEmpty()) << "after the clean run";
  ASSERT_GT(clean_documents.at("pmp_device.qj4_vpacks").size(), 0u);

  int completed = 0;  // second runs that removed what a killed run left of a record
  for (int point = 1; point <= kKillPoints; ++point) {
    SCOPED_TRACE(fmt::format("killed at {} of {} records", records * point / (kKillPoints + 1), records));
    ASSERT_TRUE(platform_->Seed());
    const fs::path tmpdir = case_dir_ / fmt::format("killed-{}", point);
    bool reached = false;
    const FinishedRun killed = RunImporter(
        BackupKind::kMixed, Installation(),
        [&](e2e::RunningProgram& program) {
          reached = WaitForProgress(program, **store, seeded + records * point / (kKillPoints + 1));
          if (reached) program.Signal(SIGKILL);
        },
        {.tmpdir = tmpdir});
    ASSERT_TRUE(reached) << "the run ended before its point:\n" << killed.shown;
    ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.shown;

    const FinishedRun next = RunImporter(BackupKind::kMixed, Installation(), {}, {.tmpdir = tmpdir});
    ASSERT_EQ(next.status, 0) << next.shown;
    if (next.Logged("Removing what an interrupted run left of a record, to import it again")) ++completed;
    EXPECT_THAT(Left(tmpdir), IsEmpty()) << "the killed run's work folder is left";
    EXPECT_FALSE(fs::exists("/dev/shm/mongoc-" + std::to_string(killed.pid))) << "its driver segment is left";
    EXPECT_THAT(Damage(RawStore()), IsEmpty());
    ExpectSameDocuments(Documents(), clean_documents);
  }
  // Kills land between a record's writes often enough that some second run
  // must have completed a record; none would mean the kills missed them all.
  EXPECT_GT(completed, 0);
}

}  // namespace
}  // namespace faults
