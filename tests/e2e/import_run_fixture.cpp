#include "import_run_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kImporter = VX8IMPORTER;
// Built by joining adjacent literals, so VX8_SOURCE_DIR has to be defined as a quoted string.
constexpr const char* kSeed = VX8_SOURCE_DIR "/devplatform/seed/seed.js";
constexpr const char* kReport = VX8_SOURCE_DIR "/devplatform/seed/report.js";

// One installation for the whole binary: starting it takes half a minute,
// and seeding gives every case a fresh installation's state anyway.
class PlatformEnvironment : public ::testing::Environment {
 public:
  // A borrowed pointer: null before SetUp has succeeded and again after TearDown.
  static Installation* installation() { return installation_.get(); }

  // googletest runs this before the first case. When the platform does not start, installation_
  // stays null, which the fixture's own SetUp checks for.
  void SetUp() override {
    auto installation = Installation::Up();
    ASSERT_TRUE(installation) << installation.error().message();
    installation_ = std::move(*installation);
  }
  // Releases the platform while main is still running, not during static destruction, when other
  // globals may already be gone.
  void TearDown() override { installation_.reset(); }

 private:
  // The sole owner of the installation; fixtures hold raw pointers to it, which are good for as
  // long as cases run.
  static inline std::unique_ptr<Installation> installation_;
};

// Registration has to happen before RUN_ALL_TESTS, which the initialiser of a global ensures.
// googletest takes ownership of the environment and deletes it, so nothing here does. The variable
// exists only for that side effect.
[[maybe_unused]] const auto* const kPlatform = ::testing::AddGlobalTestEnvironment(new PlatformEnvironment);

// Expects one JSON value per line and skips blank lines. A file that cannot be opened is an error,
// while an empty one gives an empty list.
Result<std::vector<json>> ReadJsonLines(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return Fail("read " + file.string());
  std::vector<json> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(json::parse(line));
  }
  return lines;
}

// Reads the unpacked sample in the source tree, not the archive a case writes, so a variant laid
// over the sample does not change these expected values.
Result<SampleValues> ReadSampleValues() {
  const fs::path data = fs::path(VX8_SOURCE_DIR) / "samples/backup/jzt/data";
  SampleValues values;
  auto settings = ReadJsonLines(data / "settings.json");
  if (!settings) return Fail(settings.error());
  // The line is const, and operator[] on a const object needs the key to exist, so the lines of
  // settings.json must carry "@class". Lines of other classes are passed over, and a later line of
  // the same class would win.
  for (const json& line : *settings) {
    if (line["@class"] == "Settings") values.settings = line;
    if (line["@class"] == "ServerSettings") values.server = line;
  }
  auto certificates = ReadJsonLines(data / "certificate.json");
  if (!certificates) return Fail(certificates.error());
  // The checks compare with a single certificate, so front() below is only meaningful when there
  // is exactly one.
  if (certificates->size() != 1) return Fail("the sample holds one certificate");
  values.certificate = certificates->front();
  auto instances = ReadJsonLines(data / "instance.json");
  if (!instances) return Fail(instances.error());
  for (const json& instance : *instances) {
    // Not all instances need to have a key. The collected ones serve as secrets to look for in the
    // output.
    if (instance.contains("apiKey")) values.api_keys.push_back(instance["apiKey"]);
  }
  return values;
}

// A value of a successful read, or an empty one after adding a failure.
template <typename T>
T OrFail(Result<T> result) {
  // ADD_FAILURE is used because fatal assertions work only in functions returning void. The empty
  // value lets the caller carry on to its own expectations.
  if (!result) {
    ADD_FAILURE() << result.error().message();
    return T{};
  }
  return std::move(*result);
}

}  // namespace

void ImportRunFixture::SetUp() {
  installation_ = PlatformEnvironment::installation();
  ASSERT_NE(installation_, nullptr);
  // Each case works in a folder of its own; TMPDIR of its runs is there, so
  // that "nothing left behind" can be checked exactly.
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string case_name = std::string(test->test_suite_name()) + "." + test->name();
  // A parameterised case has slashes in both names: "Runs/ImportFailureTest" and
  // ".../NoDataArchive" would nest folders. With underscores the case gets a single folder below
  // "cases".
  std::replace(case_name.begin(), case_name.end(), '/', '_');
  case_dir_ = fs::path(installation_->folder()) / "cases" / case_name;
  tmpdir_ = case_dir_ / "tmp";
  // Creates case_dir_ on the way. The staged sample and backup.zip go beside tmp, not into it, so
  // they are never taken for something a run left behind.
  fs::create_directories(tmpdir_);
  auto password = SamplePassword();
  ASSERT_TRUE(password) << password.error().message();
  password_ = *password;
  auto sample = ReadSampleValues();
  ASSERT_TRUE(sample) << sample.error().message();
  sample_ = *sample;
  // Requests that earlier cases left with the stack's setup service are not
  // this case's; the recorder numbers on after them.
  std::error_code ignored;
  // With an error code given, a record folder that cannot be opened yields an end iterator and the
  // loop does nothing.
  for (const auto& entry : fs::directory_iterator(installation_->SetupRecordDir(), ignored)) {
    fs::remove(entry.path(), ignored);
  }
  // The default is the stack's own console, without extra credentials. UseConsole and
  // UseConsoleWithObjectStore replace this whole value later.
  console_ = {Installation::ConsoleUrl(), Installation::SetupUrl(), installation_->SetupRecordDir(), {}};
  auto store = TargetStore::Connect(installation_->mongo_password(), installation_->mongo_ca_file());
  ASSERT_TRUE(store) << store.error().message();
  store_ = std::move(*store);
}

void ImportRunFixture::UseConsole(testsupport::ConsoleServerOptions options) {
  auto console = testsupport::ConsoleServer::Start(std::move(options));
  ASSERT_TRUE(console) << console.error().message();
  // Has to be filled before the move below, after which the result no longer holds the server. The
  // member then keeps the server alive until the fixture is destroyed.
  console_ = {(*console)->console_url(), (*console)->setup_url(), (*console)->record_dir(), {}};
  console_server_ = std::move(*console);
}

void ImportRunFixture::UseConsoleWithObjectStore(testsupport::ConsoleServerOptions options) {
  auto store = testsupport::ObjectStore::Start(std::move(options));
  ASSERT_TRUE(store) << store.error().message();
  const auto& console = (*store)->console();
  // Unlike UseConsole, this sets credentials too; RunEnvironment adds them to the environment of
  // the runs that follow.
  console_ = {
      console.console_url(),
      console.setup_url(),
      console.record_dir(),
      {{"AWS_ACCESS_KEY_ID", (*store)->access_key_id()}, {"AWS_SECRET_ACCESS_KEY", (*store)->secret_access_key()}}};
  // Registers the new key with Secrets, so that later runs are searched for it and have it masked.
  // The stack's own key stays on the list as well.
  extra_secrets_.push_back((*store)->secret_access_key());
  object_store_ = std::move(*store);
}

Environment ImportRunFixture::RunEnvironment(bool for_console) const {
  Environment env = BaseEnvironment(tmpdir_.string());
  if (for_console) env.insert(env.end(), console_.s3_credentials.begin(), console_.s3_credentials.end());
  return env;
}

// Only an error from RunProgram is a failure here. A non-zero exit status is handed back for the
// caller to judge, and the empty Outcome has status -1, so a check for a real status fails too.
ImportRunFixture::Outcome ImportRunFixture::RunOrFail(std::vector<std::string> argv, Environment env) const {
  auto outcome = RunProgram({std::move(argv), std::move(env), installation_->folder()});
  if (!outcome) {
    ADD_FAILURE() << outcome.error().message();
    return {};
  }
  return OutcomeOf(*outcome);
}

// RunOrFail and Finish both end here, which is how the importer, seed and report runs all get the
// secret check. The raw output stays in out for parsing; failure messages should print shown,
// where standard error follows standard output and is not interleaved with it.
ImportRunFixture::Outcome ImportRunFixture::OutcomeOf(const ProgramOutcome& outcome) const {
  ExpectNoSecretIn(outcome.out + outcome.err);
  return {outcome.status, outcome.out, Masked(outcome.out + outcome.err)};
}

ProgramRun ImportRunFixture::ImporterRun(std::vector<std::string> args, const Environment& extra) const {
  Environment env = RunEnvironment();
  for (const auto& variable : extra) {
    // The old entry goes first, so the name occurs once. With two entries a lookup such as getenv
    // could find the earlier one and miss the override.
    std::erase_if(env, [&](const auto& entry) { return entry.first == variable.first; });
    env.push_back(variable);
  }
  // The program's path becomes the first element of argv; callers pass only what follows it.
  args.insert(args.begin(), kImporter);
  return {std::move(args), std::move(env), installation_->folder()};
}

ImportRunFixture::Outcome ImportRunFixture::ImportWith(std::vector<std::string> args, const Environment& extra) {
  ProgramRun run = ImporterRun(std::move(args), extra);
  return RunOrFail(std::move(run.argv), std::move(run.env));
}

// Gives null after adding a failure, so callers must check before use. What they read from the
// running program directly has not been searched for secrets; that happens in Finish.
std::unique_ptr<RunningProgram> ImportRunFixture::StartImport(std::vector<std::string> args, const Environment& extra,
                                                              bool terminal_input) {
  ProgramRun run = ImporterRun(std::move(args), extra);
  run.terminal_input = terminal_input;
  auto started = RunningProgram::Start(run);
  if (!started) {
    ADD_FAILURE() << started.error().message();
    return nullptr;
  }
  return std::move(*started);
}

// Takes the program by reference, so a case can still ask it about its terminal after the end.
ImportRunFixture::Outcome ImportRunFixture::Finish(RunningProgram& program) const {
  auto outcome = program.Wait();
  if (!outcome) {
    ADD_FAILURE() << outcome.error().message();
    return {};
  }
  return OutcomeOf(*outcome);
}

std::vector<std::string> ImportRunFixture::TargetOptions() const {
  return {"-baseURL", console_.console_url, "-vantorSetupURL", console_.setup_url};
}

void ImportRunFixture::Seed(const std::string& target_version) {
  const Outcome seeded = RunOrFail({"node", kSeed, "--target-version", target_version}, RunEnvironment(false));
  ASSERT_EQ(seeded.status, 0) << seeded.shown;
}

fs::path ImportRunFixture::WriteArchive(const std::string& variant, ArchiveLayout layout, const std::string& metadata) {
  // An empty string means "keep the sample's file", so an empty metadata.yml cannot be requested
  // this way.
  if (metadata.empty()) return WriteArchiveReplacing(variant, layout, {});
  return WriteArchiveReplacing(variant, layout, {{"metadata.yml", metadata}});
}

fs::path ImportRunFixture::WriteArchiveWithInstances(const std::string& instances) {
  // Always replaces the file, so an empty string here does give an empty instance.json.
  return WriteArchiveReplacing("", ArchiveLayout::kComplete, {{"jzt/data/instance.json", instances}});
}

// Stages the sample with its variant, overwrites the given files, then packs the result. The
// staged folder stays in place because Documents later reads the sample's identifiers from it.
fs::path ImportRunFixture::WriteArchiveReplacing(const std::string& variant, ArchiveLayout layout,
                                                 const std::vector<std::pair<std::string, std::string>>& files) {
  auto source = SampleSource::Stage(case_dir_ / "sample", variant);
  if (!source) {
    ADD_FAILURE() << source.error().message();
    return {};
  }
  for (const auto& [relative_path, content] : files) {
    if (auto replaced = source->Replace(relative_path, content); !replaced) {
      ADD_FAILURE() << replaced.error().message();
    }
  }
  const fs::path archive = case_dir_ / "backup.zip";
  // Packed under the sample password in any case. A case that wants a wrong password passes it to
  // Import instead.
  if (auto written = source->WriteArchive(archive, password_, layout); !written) {
    ADD_FAILURE() << written.error().message();
  }
  return archive;
}

ImportRunFixture::Outcome ImportRunFixture::Import(const fs::path& archive, const std::string& password,
                                                  const std::vector<std::string>& options,
                                                  const std::vector<std::string>& launcher) {
  std::vector<std::string> args = {"-inputFile", archive.string(), "-encryptionPassword", password};
  for (const std::vector<std::string>& more : {TargetOptions(), options}) args.insert(args.end(), more.begin(), more.end());
  if (launcher.empty()) return ImportWith(std::move(args));
  ProgramRun run = ImporterRun(std::move(args), {});
  // ImporterRun has already put the importer first, so inserting at the front gives launcher,
  // launcher arguments, importer, importer arguments.
  run.argv.insert(run.argv.begin(), launcher.begin(), launcher.end());
  return RunOrFail(std::move(run.argv), std::move(run.env));
}

json ImportRunFixture::Summary(const Outcome& run) {
  const auto lines = ParseLogLines(run.out);
  const LogLine* summary = FindLogLine(lines, "Import summary");
  if (summary == nullptr) {
    ADD_FAILURE() << "no summary in:\n" << run.shown;
    // SummaryCounts reads these three groups with at(), which throws on a missing key, so the
    // placeholder has to hold them.
    return {{"products", json::object()}, {"withoutImporter", json::object()}, {"unreadable", json::object()}};
  }
  return summary->line;
}

// For example {"products": {"A": {"b": {"c": 2}}}} gives "A b c" = 2, and {"unreadable": {"b": 1}}
// gives "unreadable b" = 1.
std::map<std::string, std::int64_t> ImportRunFixture::SummaryCounts(const json& summary) {
  std::map<std::string, std::int64_t> counts;
  for (const auto& [product, kinds] : summary.at("products").items()) {
    for (const auto& [kind, values] : kinds.items()) {
      for (const auto& [name, value] : values.items()) counts[product + " " + kind + " " + name] = value;
    }
  }
  for (const char* group : {"withoutImporter", "unreadable"}) {
    for (const auto& [name, value] : summary.at(group).items()) counts[std::string(group) + " " + name] = value;
  }
  return counts;
}

ImportRunFixture::Outcome ImportRunFixture::Report() {
  return RunOrFail({"node", kReport, "--base-url", console_.console_url}, RunEnvironment());
}

// The order fixes the numbers Masked prints: the archive password is 0, the object store's key 4,
// and the private key's lines start at 5. Extra secrets go last, so adding one does not renumber
// the others.
std::vector<std::pair<std::string, std::string>> ImportRunFixture::Secrets() const {
  std::vector<std::pair<std::string, std::string>> secrets = {
      {"the archive password", password_},
      {"the mail password", sample_.server["smtp"]["smtpServer"]["password"]},
      {"the Microsoft 365 client secret", sample_.server["smtp"]["microsoft365"]["mode"]["clientSecret"]},
      {"the database password", installation_->mongo_password()},
      {"the object store's secret key", installation_->s3_secret_access_key()},
  };
  // Any line of the private key's body gives it away.
  std::istringstream key(sample_.certificate["privateKey"].get<std::string>());
  for (std::string line; std::getline(key, line);) {
    // The lines starting with dashes are the PEM markers, which are no secret. An empty line would
    // be found in any text.
    if (!line.starts_with("-----") && !line.empty()) secrets.emplace_back("a line of the private key", line);
  }
  for (const std::string& api_key : sample_.api_keys) secrets.emplace_back("an instance's API key", api_key);
  for (const std::string& secret : extra_secrets_) secrets.emplace_back("the object store's secret key", secret);
  return secrets;
}

void ImportRunFixture::ExpectNoSecretIn(const std::string& output) const {
  for (const auto& [name, secret] : Secrets()) {
    // Searching for an empty string succeeds at position 0 and would look like a leak, so an unset
    // secret is reported by its name instead.
    ASSERT_FALSE(secret.empty()) << name;
    // Compares positions, so a failure prints numbers and the secret's name but neither the secret
    // nor the output.
    EXPECT_EQ(output.find(secret), std::string::npos) << name << " is in the output";
  }
}

std::string ImportRunFixture::Masked(std::string text) const {
  const auto secrets = Secrets();
  for (std::size_t i = 0; i < secrets.size(); ++i) {
    const std::string& secret = secrets[i].second;
    // An empty search string matches at any position, so the loop below would insert labels
    // without end.
    if (secret.empty()) continue;
    const std::string label = "<secret " + std::to_string(i) + ">";
    // The search goes on behind the inserted label, so a secret that happens to occur in a label
    // cannot loop. With secret 0 found at position 2, the ten characters of "<secret 0>" go in and
    // the search resumes at 12.
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + label.size())) {
      text.replace(at, secret.size(), label);
    }
  }
  return text;
}

// Dumping turns the line breaks of the private key into escapes, yet its lines still match because
// Secrets lists them one by one. The labels hold no quote or backslash, so the text parses again.
// Two redacted values can be compared without a failure printing a secret.
json ImportRunFixture::Redacted(const json& value) const { return json::parse(Masked(value.dump())); }

void ImportRunFixture::ExpectNoWorkFolderLeft() const {
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(tmpdir_)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("vx8importer_")) left.push_back(name);
  }
  EXPECT_THAT(left, ::testing::IsEmpty()) << "work folders left in " << tmpdir_;
}

json ImportRunFixture::Document(const std::string& database, const std::string& collection, const json& filter) const {
  auto found = store_->FindOne(database, collection, filter);
  if (!found) {
    ADD_FAILURE() << found.error().message();
    // Becomes a JSON null, not an empty object.
    return nullptr;
  }
  if (!found->has_value()) {
    ADD_FAILURE() << "no document in " << database << "." << collection << " matches " << filter.dump();
    return nullptr;
  }
  // The first star unwraps the Result, the second the optional document inside it.
  return **found;
}

std::int64_t ImportRunFixture::Count(const std::string& database, const std::string& collection,
                                     const json& filter) const {
  auto count = store_->Count(database, collection, filter);
  if (!count) {
    ADD_FAILURE() << count.error().message();
    // No real count is negative, so a comparison with an expected count fails as well.
    return -1;
  }
  return *count;
}

StoreDocuments ImportRunFixture::Documents(const std::vector<std::string>& databases, const RunTimes& stamped) const {
  // Needs a staged sample: a case has to write an archive before it calls this.
  return OrFail(ReadStoreDocuments(*store_, databases, OrFail(KeptIdentifiersOf(case_dir_ / "sample")), stamped));
}

std::vector<std::string> ImportRunFixture::CacheKeys() const { return OrFail(RedisKeys()); }

// The log covers the whole life of the stack, earlier cases included. A case that cares about its
// own commands notes the size first and passes it to MongoWritesSince.
std::vector<json> ImportRunFixture::MongoCommands() const {
  return OrFail(ReadJsonLines(fs::path(installation_->folder()) / ".devplatform/logs/mongod-commands.log"));
}

std::vector<std::string> ImportRunFixture::MongoWritesSince(std::size_t first) const {
  static const std::set<std::string> kWriteCommands = {"insert", "update", "delete", "findAndModify",
                                                       "create", "drop", "createIndexes", "dropDatabase"};
  std::vector<std::string> writes;
  const std::vector<json> commands = MongoCommands();
  // The argument is an index into the log: with 10 commands logged before a run, passing 10 starts
  // at the first one after them. An index past the end gives an empty list.
  for (std::size_t i = first; i < commands.size(); ++i) {
    // An entry without an operation reads as an empty string and so counts as no write.
    if (kWriteCommands.contains(commands[i].value("operation", ""))) writes.push_back(commands[i].dump());
  }
  return writes;
}

void ImportRunFixture::UpdateDocument(const std::string& database, const std::string& collection,
                                      const json& filter, const json& update) {
  if (Status done = store_->UpdateOne(database, collection, filter, update); !done) {
    ADD_FAILURE() << done.error().message();
  }
}

void ImportRunFixture::DeleteDocument(const std::string& database, const std::string& collection,
                                      const json& filter) {
  if (Status done = store_->DeleteOne(database, collection, filter); !done) ADD_FAILURE() << done.error().message();
}

ObjectStoreAccess ImportRunFixture::StackObjectStore() const {
  // Stays with the stack's store even after UseConsoleWithObjectStore has given the case another
  // one.
  return {Installation::ConsoleUrl() + "/vantor/files", installation_->s3_access_key_id(),
          installation_->s3_secret_access_key()};
}

std::vector<RecordedSetupRequest> ImportRunFixture::SetupRequests() const {
  return OrFail(ReadSetupRequests(console_.setup_record_dir));
}

}  // namespace e2e
