#include "app/mongo_options.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "app/properties.h"

namespace app {

namespace {

// The installation's database folder below the working folder `cwd`.
std::filesystem::path InstallationFolder(const std::filesystem::path& cwd) { return cwd / "TULP" / "mongodb-vx"; }

}  // namespace

std::filesystem::path MongoPropertiesFile(const std::filesystem::path& cwd) {
  return InstallationFolder(cwd) / "mongod.properties";
}

std::filesystem::path RunLockFile(const std::filesystem::path& cwd) {
  return InstallationFolder(cwd) / "vx8importer.lock";
}

std::filesystem::path RecordsJournalFile(const std::filesystem::path& cwd) {
  return InstallationFolder(cwd) / "vx8importer.journal";
}

Result<options::MongoOptions> NewMongoOptions() {
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return Fail(fmt::format("get working directory: {}", ec.message()));

  const std::filesystem::path file = MongoPropertiesFile(cwd);
  auto props = LoadPropertiesFile(file);
  if (!props) return Fail(props.error());
  auto password = props->Get(kMongoPasswordKey);
  if (!password) return Fail(fmt::format("{} not found", kMongoPasswordKey));
  if (password->empty()) return Fail(fmt::format("{} is empty in {}", kMongoPasswordKey, file.string()));

  return options::MongoOptions{
      .Host = kMongoHost,
      .AuthDatabase = "admin",
      .User = "admin",
      .Password = std::move(*password),
      .ReadPreference = "majority",
  };
}

}  // namespace app
