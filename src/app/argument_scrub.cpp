#include "app/argument_scrub.h"

#include <cstring>
#include <string_view>

namespace app {
namespace {

// The option's name as written, "-name" or "--name", without any "=value".
bool NamesTheOption(std::string_view name) {
  if (name.starts_with("--")) {
    name.remove_prefix(2);
  } else if (name.starts_with('-')) {
    name.remove_prefix(1);
  } else {
    return false;
  }
  return name == kScrubbedOption;
}

// Overwrites in place: the memory the kernel shows as the command line is
// this very text, so the length stays and only the characters change.
void Overwrite(char* text) { std::memset(text, 'x', std::strlen(text)); }

}  // namespace

void ScrubPasswordArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    if (char* equals = std::strchr(arg, '='); equals != nullptr) {
      if (NamesTheOption(std::string_view(arg, static_cast<std::size_t>(equals - arg))) && equals[1] != '\0') {
        Overwrite(equals + 1);
      }
      continue;
    }
    if (NamesTheOption(arg) && i + 1 < argc && argv[i + 1][0] != '\0') Overwrite(argv[++i]);
  }
}

}  // namespace app
