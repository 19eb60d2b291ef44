/*
 * Turns the command line into one WriteBackup call and its outcome into an exit status. Options
 * are parsed and checked, then the password is read, then the archive is written, and each step
 * returns at once on failure. Errors go to err; requested help and the success line go to out.
 */
#include "command.h"

#include "app/flag_set.h"
#include "backup_writer.h"
#include "password_source.h"

namespace backupwriter {
namespace {

constexpr int kExitWritten = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The empty defaults stand for "not given", which RunCommand tests for.
app::FlagSet NewFlags() {
  return app::FlagSet(
      "vx8-backup-writer",
      {
          {"source", app::FlagType::kString, "", "folder holding metadata.yml and jzt/ (with data/ and vpack/)"},
          {"output", app::FlagType::kString, "", "backup archive to write (replaced if it exists)"},
          {"password-file", app::FlagType::kString, "",
           std::string("file holding the archive password; without it the password comes from ") + kPasswordVariable},
      });
}

}  // namespace

int RunCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  app::FlagSet flags = NewFlags();
  if (auto parsed = flags.Parse(args); !parsed) {
    // Parse reports a request for help as an error, yet it counts as success and prints to out.
    if (errors::Is(parsed.error(), app::ErrHelp)) {
      out << flags.Usage();
      return kExitWritten;
    }
    err << parsed.error().message() << "\n" << flags.Usage();
    return kExitUsage;
  }
  if (!flags.Rest().empty() || flags.String("source").empty() || flags.String("output").empty()) {
    err << "--source and --output are required, and nothing else may follow the options\n" << flags.Usage();
    return kExitUsage;
  }

  // An empty option value makes ReadPassword turn to the environment variable.
  auto password = ReadPassword(flags.String("password-file"));
  if (!password) {
    err << password.error().message() << "\n";
    // A missing, unreadable or blank password counts as a usage error, not as a failed write.
    return kExitUsage;
  }
  if (auto written = WriteBackup(flags.String("source"), flags.String("output"), *password); !written) {
    err << "write backup: " << written.error().message() << "\n";
    return kExitFailed;
  }
  out << "backup written to " << flags.String("output") << "\n";
  return kExitWritten;
}

}  // namespace backupwriter
