#include "app/flag_set.h"

#include <charconv>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

namespace app {
namespace {

Result<std::uint64_t> ParseUnsigned(std::string_view text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  // from_chars accepts neither a sign nor white space, which is what we want.
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
  if (ec == std::errc::result_out_of_range) return Fail("value out of range");
  if (ec != std::errc() || ptr != end || text.empty()) return Fail("parse error");
  return value;
}

// The spellings a bool option takes, as the classic flag package reads them.
Result<bool> ParseBool(std::string_view text) {
  for (std::string_view yes : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (text == yes) return true;
  }
  for (std::string_view no : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (text == no) return false;
  }
  return Fail("parse error");
}

const char* TypeName(FlagType type) {
  switch (type) {
    case FlagType::kString:
      return "string";
    case FlagType::kUnsigned:
      return "uint";
    case FlagType::kBool:
      return "";
  }
  return "";
}

// The option name as typed, without any "=value" part: a mistyped password
// option must not echo the password.
std::string_view NameOnly(std::string_view arg) { return arg.substr(0, arg.find('=')); }

}  // namespace

FlagSet::FlagSet(std::string program, std::vector<FlagDefinition> definitions) : program_(std::move(program)) {
  for (FlagDefinition& definition : definitions) {
    Flag flag{std::move(definition), std::string()};
    if (flag.definition.type == FlagType::kUnsigned) {
      auto parsed = ParseUnsigned(flag.definition.default_value);
      if (!parsed) throw std::invalid_argument("default of -" + flag.definition.name + " is not a uint");
      flag.value = *parsed;
    } else if (flag.definition.type == FlagType::kBool) {
      auto parsed = ParseBool(flag.definition.default_value);
      if (!parsed) throw std::invalid_argument("default of -" + flag.definition.name + " is not a bool");
      flag.value = *parsed;
    } else {
      flag.value = flag.definition.default_value;
    }
    std::string name = flag.definition.name;
    flags_.insert_or_assign(std::move(name), std::move(flag));
  }
}

Status FlagSet::Parse(std::span<const std::string> args) {
  rest_.clear();
  std::size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;  // first non-option ("-" alone included)
    std::size_t dashes = 1;
    if (arg[1] == '-') {
      if (arg.size() == 2) {  // "--" ends the options and is consumed
        ++i;
        break;
      }
      dashes = 2;
    }
    std::string_view name(arg);
    name.remove_prefix(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return Fail(fmt::format("bad flag syntax: {}", NameOnly(arg)));
    }
    ++i;

    std::string_view value;
    bool has_value = false;
    if (const auto eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }

    const auto it = flags_.find(name);
    if (it == flags_.end()) {
      if (name == "h" || name == "help") return Fail(ErrHelp);
      return Fail(fmt::format("flag provided but not defined: -{}", name));
    }
    if (!has_value && it->second.definition.type == FlagType::kBool) {
      it->second.value = true;
      continue;
    }
    if (!has_value) {
      if (i == args.size()) return Fail(fmt::format("flag needs an argument: -{}", name));
      value = args[i++];  // taken as is, even when it begins with "-"
    }
    if (auto set = Set(it->second, value); !set) return set;
  }
  rest_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return {};
}

Status FlagSet::Set(Flag& flag, std::string_view text) {
  if (flag.definition.type == FlagType::kString) {
    flag.value = std::string(text);
    return {};
  }
  if (flag.definition.type == FlagType::kBool) {
    auto parsed = ParseBool(text);
    if (!parsed) return Fail(fmt::format("invalid boolean value for flag -{}", flag.definition.name));
    flag.value = *parsed;
    return {};
  }
  auto parsed = ParseUnsigned(text);
  if (!parsed) {
    // The value is left out: it may be the next option, a password, that a
    // number option without its value took as its own.
    return Fail(fmt::format("invalid value for flag -{}: {}", flag.definition.name, parsed.error().message()));
  }
  flag.value = *parsed;
  return {};
}

const FlagSet::Flag& FlagSet::Find(std::string_view name) const {
  const auto it = flags_.find(name);
  if (it == flags_.end()) throw std::out_of_range("undeclared option -" + std::string(name));
  return it->second;
}

const std::string& FlagSet::String(std::string_view name) const {
  return std::get<std::string>(Find(name).value);
}

std::uint64_t FlagSet::Unsigned(std::string_view name) const {
  return std::get<std::uint64_t>(Find(name).value);
}

bool FlagSet::Bool(std::string_view name) const { return std::get<bool>(Find(name).value); }

std::vector<std::string> FlagSet::IgnoredOptions() const {
  std::vector<std::string> names;
  for (const std::string& arg : rest_) {
    std::string_view name = NameOnly(arg);
    if (!name.starts_with('-')) continue;
    name.remove_prefix(name.starts_with("--") ? 2 : 1);
    if (flags_.contains(name)) names.emplace_back(name);
  }
  return names;
}

std::string FlagSet::Entry(const Flag& flag) {
  // A bool option takes no value, so none is named.
  const std::string_view type = TypeName(flag.definition.type);
  std::string out = fmt::format("  -{}{}{}\n    \t{}", flag.definition.name, type.empty() ? "" : " ", type,
                                flag.definition.help);
  const std::string& def = flag.definition.default_value;
  if (flag.definition.type == FlagType::kString && !def.empty()) {
    out += fmt::format(" (default \"{}\")", def);
  } else if (flag.definition.type == FlagType::kUnsigned) {
    // Checked by the constructor; shown as parsed, so "007" reads 7.
    if (const std::uint64_t n = *ParseUnsigned(def); n != 0) out += fmt::format(" (default {})", n);
  }
  out += '\n';
  return out;
}

std::string FlagSet::Usage() const {
  std::string out = fmt::format("Usage of {}:\n", program_);
  for (const auto& [name, flag] : flags_) out += Entry(flag);
  return out;
}

std::string FlagSet::GroupUsage(std::string_view group) const {
  std::string out;
  for (const auto& [name, flag] : flags_) {
    if (flag.definition.group == group) out += Entry(flag);
  }
  return out;
}

}  // namespace app
