/*
 * Builds a private installation for tests that disturb the importer: a scratch folder with a
 * MongoDB, a Redis and an object store, whose databases are forwarded to the installation's fixed
 * ports. Start has to succeed first, since the other methods use its servers and folder. Backup
 * stages the sample, alters it for the requested kind, archives it and remembers the result.
 * ReadDocuments needs that staged folder, so Backup of the same kind comes before it. Secrets
 * lists values planted in the backups and the installation's files, and ReadLogFiles gathers the
 * log text in which a test can look for them.
 */
#include "fault_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>

#include <fmt/format.h>

#include "commons/fsutil/file_descriptor.h"
#include "commons/fsutil/remove_tree.h"
#include "sample_backup.h"
#include "target_store.h"

namespace faults {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// These two ports are fixed while the servers started below choose their own, so forwards join
// them. Two platforms cannot hold the ports at once in one network namespace.
constexpr int kInstallationMongoPort = 30001;
constexpr int kInstallationRedisPort = 30000;
constexpr const char* kSeed = VX8_SOURCE_DIR "/devplatform/seed/seed.js";
// The console stand-in's default release, which the seed imitates too.
constexpr const char* kTargetVersion = "10.1.2508";
// Enough Core instances that the inventory takes seconds, so a case can act
// while it runs; then records without a product type, each refused with an
// error line that shows the record less its apiKey, enough of them that the
// log file is rotated.
constexpr int kLargeExtraInstances = 1500;
constexpr int kLargeUntypedRecords = 2500;
// Enough incompressible bytes that both extractions take a noticeable time.
constexpr std::size_t kPaddingBytes = 96u << 20;
// Deeper than the open-file limit a low `ulimit -n` sets.
constexpr int kDeepTreeLevels = 1100;

// An empty file gives an empty string and no failure; a file that cannot be opened fails.
Result<std::string> ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("read " + path.string());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Creates the parent folders as needed and replaces an existing file. The stream is checked after
// close, so that an error in writing out the last buffered bytes is reported too.
Status WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) return Fail("write " + path.string());
  return {};
}

// Blank lines are skipped. A line that is not valid JSON makes parse throw, so a file has to go
// through here before anything breaks it on purpose.
std::vector<json> JsonLines(const std::string& text) {
  std::vector<json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(json::parse(line));
  }
  return lines;
}

// dump() writes no spaces and sorts the keys of an object. BreakMailSettings depends on both when
// it searches the text that this produced.
std::string JoinLines(const std::vector<json>& lines) {
  std::string text;
  for (const json& line : lines) text += line.dump() + "\n";
  return text;
}

// The mail password and the Microsoft 365 client secret of the backup's
// server settings.
Status ReplaceSettingsSecrets(const fs::path& file, const BackupSecrets& secrets) {
  auto text = ReadText(file);
  if (!text) return Fail(text.error());
  std::vector<json> lines = JsonLines(*text);
  for (json& line : lines) {
    // Lines of other classes pass through with their values unchanged. In the matching ones
    // operator[] creates any level that is absent, so the secrets are planted even where the
    // sample lacks the field.
    if (line.value("@class", "") != "ServerSettings") continue;
    line["smtp"]["smtpServer"]["password"] = secrets.mail_password;
    line["smtp"]["microsoft365"]["mode"]["clientSecret"] = secrets.client_secret;
  }
  return WriteText(file, JoinLines(lines));
}

// kDeepTreeLevels folders one inside the other below `root`, a file in the
// deepest, made through descriptors (std::filesystem gives up on such a path).
Status MakeDeepTree(const fs::path& root) {
  fs::create_directories(root);
  fsutil::FileDescriptor current(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (int level = 0; current.valid() && level < kDeepTreeLevels; ++level) {
    // Each call names a single level relative to its parent's descriptor, so the length of the
    // whole path does not matter.
    if (::mkdirat(current.get(), "d", 0700) != 0) return Fail("mkdir below " + root.string());
    current = fsutil::FileDescriptor(::openat(current.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  // Catches both a root that could not be opened and an openat that failed in the loop, which ends
  // as soon as the descriptor is invalid.
  if (!current.valid()) return Fail("open below " + root.string());
  const fsutil::FileDescriptor file(::openat(current.get(), "file.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  if (!file.valid() || ::write(file.get(), "deep", 4) != 4) return Fail("write below " + root.string());
  return {};
}

// A raw control byte inside the mail server's sender name: the registration
// code's line before it stays readable.
Status BreakMailSettings(const fs::path& file) {
  auto text = ReadText(file);
  if (!text) return Fail(text.error());
  const std::string field = R"("senderName":")";
  // The inner search finds the server settings, the outer one the first sender name after them;
  // "@class" sorts before the lower-case keys, so the name follows it. If the inner search finds
  // nothing, the outer one starts at npos and finds nothing either, so one check covers both.
  const std::size_t at = text->find(field, text->find(R"("@class":"ServerSettings")"));
  if (at == std::string::npos) return Fail("the sample's server settings have no sender name");
  // Goes in right after the opening quote. JSON forbids raw control characters inside strings, so
  // a parser has to refuse this line. From here on JsonLines can no longer read the file.
  text->insert(at + field.size(), 1, '\x01');
  return WriteText(file, *text);
}

// Every instance's apiKey made distinct; for the large backup, more Core
// instances made from the first one, each with its own identifiers, and as
// many copies without a product type.
Status ReplaceInstances(const fs::path& file, const BackupSecrets& secrets, int extra_core_instances,
                        int untyped_records) {
  auto text = ReadText(file);
  if (!text) return Fail(text.error());
  std::vector<json> lines = JsonLines(*text);
  const auto core = std::find_if(lines.begin(), lines.end(),
                                 [](const json& line) { return line.value("productType", "") == "ZNCORE"; });
  if (core == lines.end()) return Fail("the sample holds no Core instance");
  // A copy, because the push_back calls below may move the vector's elements and leave the
  // iterator dangling.
  const json model = *core;
  for (int i = 0; i < extra_core_instances; ++i) {
    json instance = model;
    // Sixteen fixed digits and eight of the counter make 24 hexadecimal digits: number 255 becomes
    // 7700000000000000000000ff.
    instance["id"] = fmt::format("7700000000000000{:08x}", i);
    instance["name"] = fmt::format("core-generated-{:05}", i);
    instance["deploymentId"] = fmt::format("dep-generated-{:05}", i);
    // The licence terms repeat the deployment's identifier, so they have to change along with it.
    instance["license"]["deploymentId"] = instance["deploymentId"];
    lines.push_back(std::move(instance));
  }
  for (int i = 0; i < untyped_records; ++i) {
    json record = model;
    // The copy keeps the model's id and deploymentId; besides the removed type, the name tells
    // these records apart.
    record.erase("productType");
    record["name"] = fmt::format("untyped-{:05}", i);
    lines.push_back(std::move(record));
  }
  // Runs after the copies are added, since they would otherwise all carry the model's key. Number
  // 7 gives the prefix, then 00007-Vn. Secrets lists just the prefix, and a search for that finds
  // any of these keys.
  int key = 0;
  for (json& line : lines) {
    if (line.contains("apiKey")) line["apiKey"] = fmt::format("{}{:05}-Vn", secrets.api_key_prefix, key++);
  }
  return WriteText(file, JoinLines(lines));
}

// The mixed inventory: per product type, this many devices or instances and
// groups, made from the sample's first of each (which have settings and
// licence terms), in turns of the four types so that any stretch of the
// inventory holds each.
constexpr int kMixedRecordsPerType = 500;
// With four product types this adds 600 groups, and the constant above 2000 devices and instances.
constexpr int kMixedGroupsPerType = 150;
// The position in this list is the digit `t` in the generated identifiers, and AddInTurns hands
// models over in the same order.
constexpr const char* kMixedProductTypes[] = {"ZNCORE", "ZNICAP", "KIOSK", "QJ5"};

// The first line of `lines` of `product_type` that has settings.
std::optional<json> ModelOf(const std::vector<json>& lines, const std::string& product_type) {
  // Returns a copy, so the caller may go on to extend `lines`. A record whose "settings" is not an
  // array is passed over, because OwnSettings walks through its elements.
  for (const json& line : lines) {
    if (line.value("productType", "") == product_type && line.contains("settings") && line["settings"].is_array()) {
      return line;
    }
  }
  return std::nullopt;
}

// Settings of their own, so that no two records' configurations are alike.
void OwnSettings(json& record, const std::string& name) {
  // "data" holds JSON as a string and not as an object, hence the dump(). All settings of one
  // record get the same content, such as {"record":"mixed-KIOSK-00004"}.
  for (json& setting : record["settings"]) setting["data"] = json{{"record", name}}.dump();
}

// `count` copies of each of `models` added to `lines`, in turns of the
// models, each made a record of its own by `own(copy, model, number)`.
template <typename Own>
void AddInTurns(std::vector<json>& lines, const std::vector<json>& models, int count, const Own& own) {
  // The number is the outer loop and the model the inner one: number 0 of all four types comes
  // first, then number 1 of each. Swapped loops would put each type in one block.
  for (int i = 0; i < count; ++i) {
    for (std::size_t t = 0; t < models.size(); ++t) {
      json copy = models[t];
      own(copy, t, i);
      lines.push_back(std::move(copy));
    }
  }
}

// Adds the mixed inventory's records to the sample's "instance.json" and
// "group.json" in `data`: every fifth device or instance without licence
// terms.
Status AddMixedRecords(const fs::path& data) {
  auto instances = ReadText(data / "instance.json");
  auto groups = ReadText(data / "group.json");
  if (!instances) return Fail(instances.error());
  if (!groups) return Fail(groups.error());
  std::vector<json> instance_lines = JsonLines(*instances);
  std::vector<json> group_lines = JsonLines(*groups);
  std::vector<json> instance_models;
  std::vector<json> group_models;
  // The models are chosen before anything is added, so they come from the sample itself. A type
  // without an instance or a group with settings fails the backup.
  for (const char* type : kMixedProductTypes) {
    auto instance = ModelOf(instance_lines, type);
    auto group = ModelOf(group_lines, type);
    if (!instance || !group) return Fail(fmt::format("the sample has no {} record with settings", type));
    instance_models.push_back(std::move(*instance));
    group_models.push_back(std::move(*group));
  }
  AddInTurns(instance_lines, instance_models, kMixedRecordsPerType, [](json& record, std::size_t t, int i) {
    const std::string name = fmt::format("mixed-{}-{:05}", kMixedProductTypes[t], i);
    // Three fixed digits, one for the type and twenty for the number make 24: type 2, number 255
    // is 7702, then eighteen zeros and ff. ReplaceInstances can generate the same identifiers for
    // the large backup, so the two sets must not meet in one inventory.
    record["id"] = fmt::format("770{}{:020x}", t, i);
    record["name"] = name;
    record["deploymentId"] = "dep-" + name;
    // Numbers 4, 9, 14 and so on up to 499 lose their licence, 100 of the 500 of each type. The
    // others get terms that name their own deployment.
    if (i % 5 == 4) {
      record.erase("license");
    } else {
      record["license"]["deploymentId"] = record["deploymentId"];
    }
    OwnSettings(record, name);
  });
  AddInTurns(group_lines, group_models, kMixedGroupsPerType, [](json& group, std::size_t t, int i) {
    const std::string name = fmt::format("mixed-group-{}-{:04}", kMixedProductTypes[t], i);
    // Groups carry their identifier in "_id", instances in "id". The different leading digits keep
    // the two ranges apart.
    group["_id"] = fmt::format("780{}{:020x}", t, i);
    group["name"] = name;
    OwnSettings(group, name);
  });
  if (auto written = WriteText(data / "group.json", JoinLines(group_lines)); !written) return written;
  return WriteText(data / "instance.json", JoinLines(instance_lines));
}

// Incompressible bytes, quickly.
Status WritePadding(const fs::path& file) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  // A fixed starting value, so the padding has the same bytes in each run.
  std::mt19937_64 random(20261215);
  // 65536 words of eight bytes are 512 KiB, so 192 rounds give exactly the 96 MiB of
  // kPaddingBytes.
  std::vector<std::uint64_t> block(1 << 16);
  for (std::size_t written = 0; written < kPaddingBytes; written += block.size() * sizeof(std::uint64_t)) {
    for (std::uint64_t& word : block) word = random();
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
  }
  out.close();
  if (!out) return Fail("write " + file.string());
  return {};
}

// Names both the staged folder and the archive, and ReadDocuments finds the folder again through
// it, so each kind needs a name of its own. Without a default case, compilers can warn about a
// kind that was added and not named.
const char* BackupName(BackupKind kind) {
  switch (kind) {
    case BackupKind::kSample:
      return "sample";
    case BackupKind::kPadded:
      return "padded";
    case BackupKind::kLarge:
      return "large";
    case BackupKind::kDeepTree:
      return "deep";
    case BackupKind::kBrokenMailSettings:
      return "broken-mail";
    case BackupKind::kMixed:
      return "mixed";
  }
  return "unknown";
}

// gzread gives the number of bytes, 0 at the end and a negative number on an error. The file is
// closed on both ways out, and text read before an error is dropped.
Result<std::string> Gunzip(const fs::path& file) {
  gzFile in = gzopen(file.c_str(), "rb");
  if (in == nullptr) return Fail("gzopen " + file.string());
  std::string text;
  char buffer[65536];
  int got = 0;
  while ((got = gzread(in, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  const bool failed = got < 0;
  gzclose(in);
  if (failed) return Fail("gzread " + file.string());
  return text;
}

}  // namespace

// On a failure the early return destroys the platform with whatever it holds so far, so the caller
// gets a complete platform or an error.
Result<std::unique_ptr<FaultPlatform>> FaultPlatform::Start() {
  std::unique_ptr<FaultPlatform> platform(new FaultPlatform());
  auto dir = testsupport::ScratchDir::Create("faults");
  if (!dir) return Fail(dir.error());
  platform->dir_ = std::move(*dir);
  platform->folder_ = platform->dir_->path();

  auto mongod = testsupport::MongodServer::Start();
  if (!mongod) return Fail(mongod.error());
  platform->mongod_ = std::move(*mongod);
  auto redis = testsupport::RedisServer::Start();
  if (!redis) return Fail(redis.error());
  platform->redis_ = std::move(*redis);
  auto store = testsupport::ObjectStore::Start();
  if (!store) return Fail(store.error());
  platform->store_ = std::move(*store);

  // The forwards need the ports the servers ended up with, so they are made after both are
  // running.
  platform->mongo_forward_ =
      std::make_unique<testsupport::PortForward>(kInstallationMongoPort, platform->mongod_->port());
  platform->redis_forward_ =
      std::make_unique<testsupport::PortForward>(kInstallationRedisPort, platform->redis_->port());
  for (testsupport::PortForward* forward : {platform->mongo_forward_.get(), platform->redis_forward_.get()}) {
    if (auto opened = forward->Open(); !opened) {
      return FailWrap("the installation's ports are taken: run in a network namespace", opened.error());
    }
  }
  // Also after the servers' start: the files hold the password, the CA path and the keys that
  // those servers report.
  if (auto written = platform->WriteInstallationFiles(); !written) return Fail(written.error());

  auto certificates = ReadText(fs::path(VX8_SOURCE_DIR) / "samples/backup/jzt/data/certificate.json");
  if (!certificates) return Fail(certificates.error());
  // The first certificate's key, split into lines. A single line can still be recognised where a
  // text writes the line breaks differently or holds part of the key.
  std::istringstream key(JsonLines(*certificates).at(0)["privateKey"].get<std::string>());
  for (std::string line; std::getline(key, line);) {
    // The BEGIN and END markers are the same for any key and would match harmless text, and an
    // empty line would match everything.
    if (!line.starts_with("-----") && !line.empty()) platform->private_key_lines_.push_back(line);
  }
  return platform;
}

// What the importer and the seed read in the folder they run in: the
// database password, the CA of the database's certificate and the object
// store's keys.
Status FaultPlatform::WriteInstallationFiles() const {
  if (auto written = WriteText(folder_ / "TULP/mongodb-vx/mongod.properties",
                               "MONGOD_ADMIN_PASSWORD=" + mongod_->password() + "\n");
      !written) {
    return written;
  }
  return WriteText(folder_ / ".env", "MONGOD_TLS_CA_FILE=" + mongod_->ca_file() +
                                         "\nAWS_ACCESS_KEY_ID=" + store_->access_key_id() +
                                         "\nAWS_SECRET_ACCESS_KEY=" + store_->secret_access_key() + "\n");
}

// Each kind is written once and then served from backups_. A failure is not remembered, so the
// next call tries again.
Result<fs::path> FaultPlatform::Backup(BackupKind kind) {
  if (auto known = backups_.find(kind); known != backups_.end()) return known->second;
  auto written = WriteBackup(kind);
  if (!written) return Fail(written.error());
  backups_[kind] = *written;
  return *written;
}

// The order of the steps matters: edits that parse the files come before the one that breaks them,
// and the archive is written when all are done.
Result<fs::path> FaultPlatform::WriteBackup(BackupKind kind) const {
  const std::string name = BackupName(kind);
  const fs::path source_folder = folder_ / "backups" / name;
  auto source = e2e::SampleSource::Stage(source_folder);
  if (!source) return Fail(source.error());
  const fs::path data = source_folder / "jzt/data";
  if (auto replaced = ReplaceSettingsSecrets(data / "settings.json", secrets_); !replaced) return Fail(replaced.error());
  if (kind == BackupKind::kMixed) {
    // Before ReplaceInstances, so that the mixed records get distinct API keys too.
    if (auto added = AddMixedRecords(data); !added) return Fail(added.error());
  }
  const bool large = kind == BackupKind::kLarge;
  // Runs for each kind, with zero additions for all but the large one, because the API keys have
  // to be replaced in every backup.
  if (auto replaced = ReplaceInstances(data / "instance.json", secrets_, large ? kLargeExtraInstances : 0,
                                       large ? kLargeUntypedRecords : 0);
      !replaced) {
    return Fail(replaced.error());
  }
  if (kind == BackupKind::kPadded) {
    if (auto padded = WritePadding(source_folder / "jzt/padding.bin"); !padded) return Fail(padded.error());
  }
  if (kind == BackupKind::kDeepTree) {
    if (auto made = MakeDeepTree(source_folder / "jzt/deep"); !made) return Fail(made.error());
  }
  if (kind == BackupKind::kBrokenMailSettings) {
    // After ReplaceSettingsSecrets, which parses the same file and writes it in the form that the
    // search expects.
    if (auto broken = BreakMailSettings(data / "settings.json"); !broken) return Fail(broken.error());
  }
  const fs::path archive = folder_ / "backups" / (name + ".zip");
  if (auto archived = source->WriteArchive(archive, secrets_.archive_password); !archived) {
    return Fail(archived.error());
  }
  // The archive holds all of it now; the tree would only outlast the tests.
  if (kind == BackupKind::kDeepTree) {
    // Just the deep folder goes. The rest of the staged tree stays, because ReadDocuments reads
    // the kept identifiers from it.
    if (auto removed = fsutil::RemoveTree((source_folder / "jzt/deep").string()); !removed) {
      return Fail(removed.error());
    }
  }
  return archive;
}

// Pairs of a description and a value; with the description a test can name what it found without
// printing the secret. The servers' values are read at the time of the call.
std::vector<std::pair<std::string, std::string>> FaultPlatform::Secrets() const {
  std::vector<std::pair<std::string, std::string>> secrets = {
      {"the archive password", secrets_.archive_password},
      {"the database password", mongod_->password()},
      {"the object store's secret key", store_->secret_access_key()},
      {"the mail password", secrets_.mail_password},
      {"the Microsoft 365 client secret", secrets_.client_secret},
      {"an instance's API key", secrets_.api_key_prefix},
  };
  for (const std::string& line : private_key_lines_) secrets.emplace_back("a line of the private key", line);
  return secrets;
}

e2e::Environment FaultPlatform::RunEnvironment(const fs::path& tmpdir, const fs::path& log_file) const {
  e2e::Environment env = e2e::BaseEnvironment(tmpdir.string());
  env.emplace_back("LOGGER_FILE_NAME", log_file.string());
  // A small limit, so that the error lines of the large backup's untyped records are enough to
  // rotate the file.
  env.emplace_back("LOGGER_MAX_SIZE", "1MB");
  env.emplace_back("LOGGER_MAX_BACKUP", "0");
  env.emplace_back("LOGGER_COMPRESS_ENABLE", "true");
  return env;
}

Status FaultPlatform::Seed() const {
  // Talks to the servers on their own ports and not through the forwards. It runs in folder_,
  // where WriteInstallationFiles has put the password and the CA path.
  auto seeded = e2e::RunProgram({{"node", kSeed, "--target-version", kTargetVersion, "--mongo",
                                  mongod_->host_port(), "--redis", "127.0.0.1:" + std::to_string(redis_->port()),
                                  "--base-url", store_->console().console_url()},
                                 e2e::BaseEnvironment((folder_ / "tmp").string()),
                                 folder_.string()});
  if (!seeded) return Fail(seeded.error());
  // A seed that ran but ended with another status is a failure as well, and its two outputs are
  // joined so the message shows the cause.
  if (seeded->status != 0) return Fail("seed: " + seeded->out + seeded->err);
  return {};
}

Result<ScanningDocuments> FaultPlatform::ReadScanningDocuments(BackupKind kind) const {
  return ReadDocuments(kind, {"vantor_zncore", "vantor_znicap"});
}

Result<e2e::StoreDocuments> FaultPlatform::ReadDocuments(BackupKind kind, const std::vector<std::string>& databases,
                                                         const std::optional<e2e::RunTimes>& stamped) const {
  // Fails unless Backup has staged this kind before, since the identifiers come from its folder.
  auto kept = e2e::KeptIdentifiersOf(folder_ / "backups" / BackupName(kind));
  if (!kept) return Fail(kept.error());
  auto store = e2e::TargetStore::Connect(mongod_->password(), mongod_->ca_file());
  if (!store) return Fail(store.error());
  return e2e::ReadStoreDocuments(**store, databases, *kept, stamped);
}

Result<LogFiles> ReadLogFiles(const fs::path& folder) {
  LogFiles files;
  std::vector<fs::path> paths;
  // A folder that does not exist gives no entries and so an empty result with all counts at zero,
  // not a failure.
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) paths.push_back(entry.path());
  // The order in which a directory is listed is unspecified; sorting by path makes the joined text
  // repeatable. It is the order of names, not necessarily of time.
  std::sort(paths.begin(), paths.end());
  for (const fs::path& path : paths) {
    const bool compressed = path.extension() == ".gz";
    auto text = compressed ? Gunzip(path) : ReadText(path);
    if (!text) return Fail(text.error());
    files.text += *text;
    // Each file adds to exactly one count: compressed by its extension, current by its exact name,
    // and rotated for whatever else lies in the folder.
    if (compressed) ++files.compressed;
    else if (path.filename() == "vx8importer.log") ++files.current;
    else ++files.rotated;
  }
  return files;
}

}  // namespace faults
