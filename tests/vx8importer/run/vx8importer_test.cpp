#include "vx8importer/run/vx8importer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/archiver/errors.h"

namespace vx8importer {
namespace {

std::shared_ptr<const options::Options> OptionsWith(std::string input_file, std::string password) {
  auto opts = std::make_shared<options::Options>();
  opts->InputFile = std::move(input_file);
  opts->EncryptionOptions.Password = std::move(password);
  opts->BaseURL = "http://127.0.0.1:9";
  opts->VantorSetupURL = "http://127.0.0.1:9";
  return opts;
}

TEST(NewVX8ImporterTest, RefusesIncompleteOptions) {
  struct Case {
    const char* name;
    std::shared_ptr<const options::Options> opts;
    const errors::Error& sentinel;
    std::string message;
  };
  for (const Case& c : {
           Case{"no options", nullptr, ErrOptionsEmpty, "vx8importer: options cannot be empty"},
           Case{"empty input file", OptionsWith("", "pw"), ErrInputFileEmpty, "vx8importer: input file cannot be empty"},
           Case{"blank input file", OptionsWith(" \t\n", "pw"), ErrInputFileEmpty,
                "vx8importer: input file cannot be empty"},
           Case{"input file checked first", OptionsWith(" ", ""), ErrInputFileEmpty,
                "vx8importer: input file cannot be empty"},
           Case{"empty password", OptionsWith("data.zip", ""), archiver::ErrPasswordEmpty,
                "new password protected unzipper: archiver: password cannot be empty"},
           Case{"blank password", OptionsWith("data.zip", "  "), archiver::ErrPasswordEmpty,
                "new password protected unzipper: archiver: password cannot be empty"},
       }) {
    auto importer = NewVX8Importer(c.opts);
    ASSERT_FALSE(importer) << c.name;
    EXPECT_TRUE(errors::Is(importer.error(), c.sentinel)) << c.name;
    EXPECT_EQ(importer.error().message(), c.message) << c.name;
  }
}

}  // namespace
}  // namespace vx8importer
