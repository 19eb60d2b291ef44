/*
 * Checks the advice that FailureHint gives for a failed run, based on the error and on the
 * settings the run used. One table pairs errors, some of them wrapped in one or two layers of
 * context, with a FailureContext and the exact sentence expected, so both the choice of hint and
 * the values put into it are pinned. The cases share one set of connection settings from Context
 * and differ there only in the options listed as ignored.
 */
#include "app/failure_hint.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/archiver/errors.h"
#include "common/mongodb/refused.h"
#include "common/mongodb/unreachable.h"
#include "errors/caught.h"
#include "vx8importer/run/vx8importer.h"

namespace app {
namespace {

// The host, user, properties file and password source reappear word for word in the expected
// hints, so a change here must be made in those sentences too. Without an argument it describes a
// run that ignored no option.
FailureContext Context(std::vector<std::string> ignored = {}) {
  return FailureContext{.mongo_host = "localhost:30001",
                        .mongo_user = "admin",
                        .properties_file = "/opt/TULP/mongodb-vx/mongod.properties",
                        .password_source = "-encryptionPasswordFile /root/backup.pass",
                        .ignored_options = std::move(ignored)};
}

// Adds a layer of context around a cause, so that the hint has to be found through the wrapping
// and not only on the outermost error.
errors::Error Wrapped(const char* context, const errors::Error& cause) { return errors::Wrap(context, cause); }

TEST(FailureHint, NamesWhatToDoForTheFailuresOperatorsMeetFirst) {
  // The hint for an unreachable server says whether this variable is set, so a value inherited
  // from the shell would not fit the expected text.
  unsetenv("MONGOD_TLS_CA_FILE");
  struct Case {
    std::string name;
    errors::Error error;
    FailureContext context;
    std::string hint;  // empty: none
  };
  for (const Case& c : std::vector<Case>{
           {"console not initialised", vx8importer::ErrConsoleNotInitialized, Context(),
            "the console has not finished its setup yet: wait until it has, then run again"},
           {"password refused",
            Wrapped("new mongo client", errors::Error::WithCause("Authentication failed.",
                                                                 mongodb::ErrAuthenticationFailed)),
            Context(),
            "MongoDB at localhost:30001 refused user \"admin\" and the password MONGOD_ADMIN_PASSWORD of "
            "/opt/TULP/mongodb-vx/mongod.properties: check that it is the installation's database administrator "
            "password"},
           {"server unreachable",
            Wrapped("new mongo client", errors::Error::WithCause("TLS handshake failed", mongodb::ErrUnreachable)),
            Context(),
            "MongoDB at localhost:30001 did not answer over TLS, trusting the system's roots (MONGOD_TLS_CA_FILE "
            "is not set) (user \"admin\", password from /opt/TULP/mongodb-vx/mongod.properties): check that it "
            "runs and that its certificate is signed by that authority"},
           {"wrong archive password", vx8importer::ErrInvalidPassword, Context(),
            "the archive password (-encryptionPasswordFile /root/backup.pass) does not open the backup: give the "
            "backup's own password"},
           {"no archive password", Wrapped("new password protected unzipper", archiver::ErrPasswordEmpty), Context(),
            "no archive password was given: use -encryptionPasswordFile PATH, VX8_ENCRYPTION_PASSWORD "
            "(environment or .env), or run at a terminal to be asked"},
           // The option that was ignored explains the failure better than the failure itself.
           {"option after a positional argument", Wrapped("new password protected unzipper", archiver::ErrPasswordEmpty),
            Context({"encryptionPassword", "dryRun"}),
            "-encryptionPassword, -dryRun came after the first argument that is not an option and were ignored: put "
            "every option before the other arguments"},
           {"memory used up on a worker",
            Wrapped("import products", Wrapped("import on the instance workers", errors::ErrOutOfMemory)), Context(),
            "the memory the run may use ran out (the host's, or a limit such as ulimit -v): free memory or raise the "
            "limit, or lower -numOfWorkers, then run again"},
           {"anything else", errors::Error("import regcode: boom"), Context(), ""},
           // Same text, not the same failure.
           {"a look-alike", errors::Error("check op init status: false"), Context(), ""},
       }) {
    // All cases share the same assertion lines, so only this name tells which one failed.
    SCOPED_TRACE(c.name);
    const auto hint = FailureHint(c.error, c.context);
    if (c.hint.empty()) {
      EXPECT_FALSE(hint) << *hint;
    } else {
      // The hint is dereferenced next, so a missing one must end the test here. That also skips
      // the remaining cases, because ASSERT returns from the whole test body.
      ASSERT_TRUE(hint);
      EXPECT_EQ(*hint, c.hint);
    }
  }
}

}  // namespace
}  // namespace app
