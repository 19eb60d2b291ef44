// The command line of vx8importer: one argument a line of the input.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "errors/error.h"
#include "fuzz/require.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    args.emplace_back(input.substr(0, end));
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  }

  app::FlagSet flags = app::NewCommandLineFlags("vx8importer");
  if (!flags.Parse(args)) return 0;
  (void)app::ReadCommandLine(flags);
  (void)flags.Usage();

  // What is left is the arguments from the first one that is no option on,
  // or from the one after a "--" that ended the options.
  const std::vector<std::string>& rest = flags.Rest();
  fuzz::Require(rest.size() <= args.size() && std::equal(rest.begin(), rest.end(), args.end() - rest.size()),
                "the arguments left are not the last ones given");
  const std::size_t first_left = args.size() - rest.size();
  if (!rest.empty() && (first_left == 0 || args[first_left - 1] != "--")) {
    fuzz::Require(rest.front().size() < 2 || rest.front()[0] != '-', "parsing stopped at an option");
  }
  return 0;
}
