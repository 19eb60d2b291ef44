#include "app/argument_scrub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

TEST(ScrubPasswordArguments, OverwritesEveryValueOfThePasswordOptionInPlace) {
  struct Case {
    std::vector<std::string> args;  // after the program name
    std::vector<std::string> scrubbed;
  };
  for (const Case& c : std::vector<Case>{
           {{"-encryptionPassword", "s3cret", "-dryRun"}, {"-encryptionPassword", "xxxxxx", "-dryRun"}},
           {{"--encryptionPassword=s3=c"}, {"--encryptionPassword=xxxx"}},
           // Ignored after a positional argument, and still in the list.
           {{"backup.zip", "-encryptionPassword", "pw"}, {"backup.zip", "-encryptionPassword", "xx"}},
           // A password that looks like an option is still the option's value.
           {{"-encryptionPassword", "-inputFile=x"}, {"-encryptionPassword", "xxxxxxxxxxxx"}},
           {{"-encryptionPasswordFile", "pass.txt", "-inputFile", "pw"},
            {"-encryptionPasswordFile", "pass.txt", "-inputFile", "pw"}},
           {{"-encryptionPassword"}, {"-encryptionPassword"}},
       }) {
    std::vector<std::string> text{"vx8importer"};
    text.insert(text.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& arg : text) argv.push_back(arg.data());
    ScrubPasswordArguments(static_cast<int>(argv.size()), argv.data());
    std::vector<std::string> after(argv.begin() + 1, argv.end());
    EXPECT_EQ(after, c.scrubbed);
  }
}

}  // namespace
}  // namespace app
