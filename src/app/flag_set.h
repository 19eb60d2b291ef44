#pragma once

// A command-line option parser with the classic `flag` rules: an option is
// "-name" or "--name", its value follows as the next argument or is joined by
// "="; parsing stops at the first argument that is not an option, or right
// after a lone "--". Options are declared as a table; the option list shown by
// -h is built from the same table.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "errors/error.h"

namespace app {

// -h, -help or --help was given and no option of that name is declared: the
// caller shows the option list and ends successfully.
inline const errors::Error ErrHelp("flag: help requested");

// A bool option given without "=value" is true and takes no argument:
// "-dryRun" alone, or "-dryRun=false".
enum class FlagType { kString, kUnsigned, kBool };

// One option of the table.
struct FlagDefinition {
  std::string name;
  FlagType type;
  // Written as on the command line; must parse as `type`.
  std::string default_value;
  std::string help;
  // The heading the option is listed under in a grouped help text.
  std::string group;
};

class FlagSet {
 public:
  // `program` heads the option list ("Usage of <program>:").
  FlagSet(std::string program, std::vector<FlagDefinition> definitions);

  // Parses the arguments that follow the program name. On failure the error
  // is ErrHelp or says what is wrong (the option's name, never a text value).
  Status Parse(std::span<const std::string> args);

  // The value of a declared option (its default unless given). Asking for an
  // undeclared name, or with the wrong type, is a programming error.
  const std::string& String(std::string_view name) const;
  std::uint64_t Unsigned(std::string_view name) const;
  bool Bool(std::string_view name) const;

  // The arguments left after parsing stopped.
  const std::vector<std::string>& Rest() const { return rest_; }
  // The names of declared options among them ("-name", "--name" or
  // "-name=value"): options given after a positional argument, ignored.
  std::vector<std::string> IgnoredOptions() const;

  // "Usage of <program>:" and one entry per option, sorted by name.
  std::string Usage() const;
  // The entries of the options of `group`, sorted by name.
  std::string GroupUsage(std::string_view group) const;

 private:
  using Value = std::variant<std::string, std::uint64_t, bool>;
  struct Flag {
    FlagDefinition definition;
    Value value;
  };

  Status Set(Flag& flag, std::string_view text);
  static std::string Entry(const Flag& flag);
  const Flag& Find(std::string_view name) const;

  std::string program_;
  std::map<std::string, Flag, std::less<>> flags_;
  std::vector<std::string> rest_;
};

}  // namespace app
