/*
 * Turns the command line into an Options value through one table of flags, in which each entry
 * joins a name and help text to a setter that writes one field. ParseOptions looks names up in the
 * table and Usage prints it, so a new flag needs just a new entry. The check that spans two fields
 * runs after the loop, once the environment has been read as well.
 */
#include "options.h"

#include <charconv>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <vector>

namespace devconsole {
namespace {

using Setter = std::function<Status(Options&, const std::string&)>;

// The views must point at text that outlives the table, which string literals do. The default in
// parentheses at the end of a help text is plain text and has to be kept in step with the
// initialisers in Options.
struct Flag {
  std::string_view name;
  std::string_view help;
  Setter set;
};

// The whole text must be consumed, so "80x", "" and " 80" fail, and so does a number too large for
// long long.
Result<long long> ParseInteger(const std::string& text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return Fail("\"" + text + "\" is not a whole number");
  }
  return value;
}

// Returns a setter bound to one member of Options. The range is checked on the long long, before
// narrowing to int, so a huge number cannot wrap into a valid port.
Setter Port(int Options::*field) {
  return [field](Options& options, const std::string& text) -> Status {
    const auto value = ParseInteger(text);
    if (!value) return Fail(value.error());
    if (*value < 1 || *value > 65535) return Fail("a port is between 1 and 65535");
    options.*field = static_cast<int>(*value);
    return {};
  };
}

Setter Integer(long long LoggerConfig::*field) {
  return [field](Options& options, const std::string& text) -> Status {
    const auto value = ParseInteger(text);
    if (!value) return Fail(value.error());
    options.logger.*field = *value;
    return {};
  };
}

Setter Text(std::string Options::*field) {
  return [field](Options& options, const std::string& text) -> Status {
    options.*field = text;
    return {};
  };
}

// Built on first use and kept for the life of the program, which lets ParseOptions hold a pointer
// to an entry.
const std::vector<Flag>& Flags() {
  static const std::vector<Flag> flags = {
      {"console-port", "console port on 127.0.0.1 (8080)", Port(&Options::console_port)},
      {"setup-port", "setup service port on 127.0.0.1 (30020)", Port(&Options::setup_port)},
      {"version", "release in /console/.well-known (10.1.2508)", Text(&Options::version)},
      {"product-id", "productId in /console/.well-known (vx10)", Text(&Options::product_id)},
      {"init-status", "status of /console/op/init/status: true or false (true)",
       [](Options& options, const std::string& text) -> Status {
         // The match is exact: "True" or "1" is refused rather than read as false.
         if (text != "true" && text != "false") return Fail("use true or false");
         options.init_status = text == "true";
         return {};
       }},
      {"logger-max-size-mbs", "loggerMaxSizeInMBs of the trace-log answer (100)",
       Integer(&LoggerConfig::max_size_mbs)},
      {"logger-max-age-days", "loggerMaxAgeInDays of the trace-log answer (30)",
       Integer(&LoggerConfig::max_age_days)},
      {"logger-max-backups", "loggerMaxBackups of the trace-log answer (10)",
       Integer(&LoggerConfig::max_backups)},
      {"logger-log-level", "loggerLogLevel of the trace-log answer (info)",
       [](Options& options, const std::string& text) -> Status {
         options.logger.log_level = text;
         return {};
       }},
      {"record-dir", "folder that receives one file per setup request (none)",
       Text(&Options::record_dir)},
      {"moto-url", "object store mounted under /vantor/files, e.g. http://127.0.0.1:5000 (none)",
       Text(&Options::moto_url)},
      {"access-key-id", "the one access key the object store accepts (vx8-importer)",
       Text(&Options::access_key_id)},
      {"region", "signing region the object store expects (us-east-1)", Text(&Options::region)},
  };
  return flags;
}

}  // namespace

std::string Usage() {
  std::string text = "usage: vx8-devconsole [--name value | --name=value]...\n";
  for (const auto& flag : Flags()) {
    text += "  --" + std::string(flag.name) + "\n      " + std::string(flag.help) + "\n";
  }
  text += std::string("environment: ") + kSecretVariable +
          " holds the secret access key (required with --moto-url)\n";
  return text;
}

// Flags are applied from left to right, so when one is repeated the last value stays. The first
// error ends parsing, and no partly filled Options is returned.
Result<Options> ParseOptions(int argc, const char* const* argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Help returns at once, before the secret is read or required; arguments after it are not
    // looked at, but a bad one before it has already failed.
    if (arg == "-h" || arg == "--help") {
      options.help = true;
      return options;
    }
    if (!arg.starts_with("--")) return Fail("unexpected argument \"" + std::string(arg) + "\"");
    arg.remove_prefix(2);
    std::string value;
    // Only the first "=" separates, so a value may contain more of them: "--version=a=b" sets
    // version to "a=b". Without "=" the substr below takes the whole argument as the name.
    const auto equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    const Flag* flag = nullptr;
    for (const auto& candidate : Flags()) {
      if (candidate.name == name) flag = &candidate;
    }
    if (flag == nullptr) return Fail("unknown option --" + std::string(name));
    if (equals != std::string_view::npos) {
      // "--record-dir=" passes an empty value, which is not the same as a missing one.
      value = arg.substr(equals + 1);
    } else if (i + 1 < argc) {
      // The next argument is taken as the value whatever it looks like, so "--version --region"
      // sets version to "--region". Advancing i keeps the loop from reading it as a flag.
      value = argv[++i];
    } else {
      return Fail("option --" + std::string(name) + " needs a value");
    }
    if (const auto set = flag->set(options, value); !set) {
      return FailWrap("option --" + std::string(name), set.error());
    }
  }
  // getenv returns null for an unset variable, and a std::string must not be assigned null; the
  // secret then stays empty.
  if (const char* secret = std::getenv(kSecretVariable)) options.secret_access_key = secret;
  // Checked after the loop because it depends on the final moto_url, wherever that flag stood.
  if (!options.moto_url.empty() && options.secret_access_key.empty()) {
    return Fail(std::string("--moto-url needs the secret access key in ") + kSecretVariable);
  }
  while (options.moto_url.ends_with('/')) options.moto_url.pop_back();
  return options;
}

}  // namespace devconsole
