/*
 * Locates the properties file from the process's current directory, takes the admin password out
 * of it and fills in the MongoDB options; the first step that fails ends the call with its error.
 */
#include "app/mongo_options.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "app/properties.h"

namespace app {

Result<options::MongoOptions> NewMongoOptions() {
  std::error_code ec;
  // This overload reports failure through `ec` instead of throwing.
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return Fail(fmt::format("get working directory: {}", ec.message()));

  auto props = LoadPropertiesFile(cwd / "TULP" / "mongodb-vx" / "mongod.properties");
  if (!props) return Fail(props.error());
  auto password = props->Get(kMongoPasswordKey);
  if (!password) return Fail(fmt::format("{} not found", kMongoPasswordKey));

  return options::MongoOptions{
      .Host = kMongoHost,
      .AuthDatabase = "admin",
      .User = "admin",
      .Password = std::move(*password),
      .ReadPreference = "majority",
  };
}

}  // namespace app
