#include "app/help_text.h"

#include <fmt/format.h>

#include "app/command_line.h"
#include "app/exit_status.h"

namespace app {
namespace {

constexpr std::string_view kFilesAndEnvironment = R"(Files and environment:
  TULP/mongodb-vx/mongod.properties (below the working folder)
        MONGOD_ADMIN_PASSWORD, the MongoDB administrator's password
  .env (in the working folder)
        NAME=value lines for the variables below; a variable already set in
        the environment wins over the file
  VX8_ENCRYPTION_PASSWORD   the ZIP file password, when neither option gives it;
                            with none of the three and a terminal on standard
                            input, the password is asked for without echo
  AWS_ACCESS_KEY_ID         the object store's access key id (default vx8-importer)
  AWS_SECRET_ACCESS_KEY     its secret access key
  MONGOD_TLS_CA_FILE        the CA bundle MongoDB's certificate is checked
                            against (default: the system's roots)
  DEV_MODE, SERVICE_NAME, LOGGER_LOG_LEVEL, LOGGER_FILE_NAME, LOGGER_MAX_SIZE,
  LOGGER_MAX_BACKUP, LOGGER_MAX_AGE, LOGGER_COMPRESS_ENABLE, LOGGER_CONFIG_BASE_URL
                            the log's form, level, file and rotation
)";

}  // namespace

std::string HelpText(const std::string& program, const FlagSet& flags) {
  std::string out = fmt::format(
      "{0} imports a VX8 console's backup archive into a VX10 installation: the registration\n"
      "code, the mail settings, the product inventory with its vpack files and the HTTPS settings.\n\n"
      "Usage: {0} [options] (every option before any other argument)\n",
      program);
  for (const char* group : {kInputGroup, kTargetGroup, kRunGroup}) {
    out += fmt::format("\n{}:\n{}", group, flags.GroupUsage(group));
  }
  out += '\n';
  out += kFilesAndEnvironment;
  out += "\nExit statuses:\n";
  for (const ExitStatusMeaning& row : kExitStatusMeanings) {
    out += fmt::format("  {:<7} {}\n", static_cast<int>(row.status), row.meaning);
  }
  out += "  128+N   the run was interrupted by signal N (2: SIGINT, 15: SIGTERM)\n";
  out += fmt::format(
      "\nExample, a pre-flight run and then the import:\n"
      "  {0} -dryRun -inputFile backup.zip -encryptionPasswordFile backup.pass\n"
      "  {0} -inputFile backup.zip -encryptionPasswordFile backup.pass\n",
      program);
  return out;
}

}  // namespace app
