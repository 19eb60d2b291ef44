#pragma once

// The fixture of the end-to-end cases: one local platform for the whole test
// binary (devplatform/stack on the installation's fixed ports, started once;
// seeding gives every case a fresh installation's state), a folder and a
// TMPDIR of its own for each case, and the means to run the importer, seed
// and report, to read the target back and to keep secrets out of every
// output and failure message.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "console_server.h"
#include "installation.h"
#include "object_edits.h"
#include "object_store.h"
#include "program_run.h"
#include "run_records.h"
#include "sample_backup.h"
#include "store_documents.h"
#include "target_store.h"

namespace e2e {

// The values of samples/backup that the checks compare with.
struct SampleValues {
  nlohmann::json settings;     // the "Settings" line of settings.json
  nlohmann::json server;       // its "ServerSettings" line
  nlohmann::json certificate;  // the one line of certificate.json
  std::vector<std::string> api_keys;
};

// Where a run finds the console, the setup service and the object store: the
// stack's own, or a console stand-in of the case's own on free ports.
struct ConsoleTarget {
  std::string console_url;
  std::string setup_url;
  std::string setup_record_dir;
  Environment s3_credentials;  // empty: those the stack wrote into .env
};

class ImportRunFixture : public ::testing::Test {
 protected:
  // A finished program: its status, its standard output, and both streams
  // with the secrets masked for failure messages.
  struct Outcome {
    int status = -1;
    std::string out;
    std::string shown;
  };

  void SetUp() override;

  // A console stand-in of this case's own, without an object store: for runs
  // that end before the product inventory.
  void UseConsole(testsupport::ConsoleServerOptions options);
  // The same with an object store of its own behind it.
  void UseConsoleWithObjectStore(testsupport::ConsoleServerOptions options);

  // Seeds the stack's stores like a fresh installation of `target_version`.
  void Seed(const std::string& target_version);
  // The sample, with samples/variants/<variant> laid over it and metadata.yml
  // replaced when `metadata` is given, as an archive under the sample password.
  std::filesystem::path WriteArchive(const std::string& variant = "", ArchiveLayout layout = ArchiveLayout::kComplete,
                                     const std::string& metadata = "");
  // The sample with "instance.json" holding `instances` instead.
  std::filesystem::path WriteArchiveWithInstances(const std::string& instances);
  // `options` follow the usual ones (such as "-dryRun"); `launcher`, when
  // given, is a program and its arguments that start the importer (such as
  // prlimit with a limit).
  Outcome Import(const std::filesystem::path& archive, const std::string& password,
                 const std::vector<std::string>& options = {}, const std::vector<std::string>& launcher = {});
  // The importer with `args` and nothing else after its name, `extra` set in
  // its environment over the run's own (an empty value is still set).
  Outcome ImportWith(std::vector<std::string> args, const Environment& extra = {});
  // The same, started and not waited for.
  std::unique_ptr<RunningProgram> StartImport(std::vector<std::string> args, const Environment& extra = {},
                                              bool terminal_input = false);
  // A started program's end, as ImportWith gives it.
  Outcome Finish(RunningProgram& program) const;
  // "-baseURL", "-vantorSetupURL" and their values: the case's console.
  std::vector<std::string> TargetOptions() const;
  Outcome Report();

  // The run's "Import summary" line; without one, a test failure and a
  // summary that counts nothing.
  static nlohmann::json Summary(const Outcome& run);
  // A summary's counts flattened to "<product> <kind> <count>" (and
  // "withoutImporter <kind>", "unreadable <kind>") → value, so two summaries
  // compare in one assertion and a difference names itself.
  static std::map<std::string, std::int64_t> SummaryCounts(const nlohmann::json& summary);

  // `text` with every secret replaced by "<secret N>", N its place among the
  // secrets: a failure message shows which secret went where, never one.
  std::string Masked(std::string text) const;
  nlohmann::json Redacted(const nlohmann::json& value) const;
  void ExpectNoWorkFolderLeft() const;

  // Reads of the target; each adds a failure and gives an empty value when
  // the read fails (Document also when nothing matches).
  nlohmann::json Document(const std::string& database, const std::string& collection,
                          const nlohmann::json& filter) const;
  std::int64_t Count(const std::string& database, const std::string& collection,
                     const nlohmann::json& filter = nlohmann::json::object()) const;
  // Every document of `databases`, canonicalised (store_documents.h), the
  // identifiers of the sample as WriteArchive staged it last and of the
  // seeded accounts kept as they are.
  StoreDocuments Documents(const std::vector<std::string>& databases, const RunTimes& stamped) const;
  std::vector<std::string> CacheKeys() const;
  std::vector<RecordedSetupRequest> SetupRequests() const;
  // Every command the stack's MongoDB stand-in has logged so far, in order:
  // {"database", "collection", "operation", ...}.
  std::vector<nlohmann::json> MongoCommands() const;
  // The commands of MongoCommands from the `first` on that change something.
  std::vector<std::string> MongoWritesSince(std::size_t first) const;

  // Changes behind the importer's back; each adds a failure when it fails
  // or finds nothing to change.
  void UpdateDocument(const std::string& database, const std::string& collection, const nlohmann::json& filter,
                      const nlohmann::json& update);
  void DeleteDocument(const std::string& database, const std::string& collection, const nlohmann::json& filter);
  // The stack's object store, as the importer reaches it.
  ObjectStoreAccess StackObjectStore() const;

  const SampleValues& sample() const { return sample_; }
  const std::string& password() const { return password_; }

 private:
  // The sample with `files` (path below the source folder, content) replaced.
  std::filesystem::path WriteArchiveReplacing(const std::string& variant, ArchiveLayout layout,
                                              const std::vector<std::pair<std::string, std::string>>& files);
  // The environment of a run that talks to the case's console and object
  // store; without `for_console`, the stack's own (as .env names them).
  Environment RunEnvironment(bool for_console = true) const;
  Outcome RunOrFail(std::vector<std::string> argv, Environment env) const;
  Outcome OutcomeOf(const ProgramOutcome& outcome) const;
  ProgramRun ImporterRun(std::vector<std::string> args, const Environment& extra) const;
  std::vector<std::pair<std::string, std::string>> Secrets() const;
  void ExpectNoSecretIn(const std::string& output) const;

  Installation* installation_ = nullptr;
  std::unique_ptr<TargetStore> store_;
  std::unique_ptr<testsupport::ConsoleServer> console_server_;
  std::unique_ptr<testsupport::ObjectStore> object_store_;
  ConsoleTarget console_;
  std::filesystem::path case_dir_;
  std::filesystem::path tmpdir_;
  std::string password_;
  SampleValues sample_;
  std::vector<std::string> extra_secrets_;
};

}  // namespace e2e
