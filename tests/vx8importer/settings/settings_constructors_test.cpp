#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/mongodb/client.h"
#include "common/redis/client.h"
#include "vx8importer/clients/vantor_setup_client.h"
#include "vx8importer/settings/regcode_importer.h"
#include "vx8importer/settings/secureconfig_importer.h"
#include "vx8importer/settings/settings_errors.h"
#include "vx8importer/settings/smtp_importer.h"

namespace {

using namespace vx8importer;

// The data folder is checked first, then the document-store client; neither
// constructor touches a server.
TEST(SettingsImporterConstructors, RefuseABlankDataFolderAndAnAbsentClient) {
  const redis::Client cache = redis::NewClient({});
  const mongodb::Client absent{mongodb::ClientHandle()};
  const VantorSetupClient setup = NewVantorSetupClient("http://127.0.0.1:1");
  const std::function<Status(std::string)> constructors[] = {
      [&](std::string path) -> Status {
        if (auto made = newRegcodeImporter(std::move(path), absent, cache); !made) return Fail(made.error());
        return {};
      },
      [&](std::string path) -> Status {
        if (auto made = newSMTPImporter(std::move(path), absent); !made) return Fail(made.error());
        return {};
      },
      [&](std::string path) -> Status {
        if (auto made = newSecureConfigImporter(std::move(path), absent, setup); !made) return Fail(made.error());
        return {};
      },
  };
  struct Case {
    std::string data_path;
    const errors::Error& error;
  };
  const Case cases[] = {{"", ErrDataPathEmpty}, {" \t\n", ErrDataPathEmpty}, {"/work/unzipped/data", ErrMongoClientNil}};
  for (const auto& construct : constructors) {
    for (const Case& c : cases) {
      Status made = construct(c.data_path);
      ASSERT_FALSE(made.has_value()) << "\"" << c.data_path << "\"";
      EXPECT_TRUE(errors::Is(made.error(), c.error)) << made.error().message();
    }
  }
  EXPECT_EQ(ErrDataPathEmpty.message(), "vx8importer: dataPath cannot be empty");
  EXPECT_EQ(ErrMongoClientNil.message(), "vx8importer: mongo client cannot be nil");
}

}  // namespace
