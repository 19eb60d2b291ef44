#include "app/properties.h"

#include <cstdlib>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "commons/fsutil/whole_file.h"

namespace app {
namespace {

constexpr std::string_view kBlanks = " \t\f";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view TrimLeft(std::string_view s) {
  const auto first = s.find_first_not_of(kBlanks);
  return first == std::string_view::npos ? std::string_view() : s.substr(first);
}

std::string_view TrimRight(std::string_view s) {
  const auto last = s.find_last_not_of(kBlanks);
  return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

// `line` is kept so that errors found during expansion can still point at the place in the file.
struct RawEntry {
  std::string value;
  int line = 0;
};

// Expands the references of the file's values, each key once, refusing cycles.
class Expander {
 public:
  Expander(const std::map<std::string, RawEntry, std::less<>>& raw, std::string_view source)
      : raw_(raw), source_(source) {}

  // `key` must be in raw_; both callers pass keys known to be there. A key stays in in_progress_
  // while its value is being expanded, so meeting it again means a cycle: with A=${B} and B=${A},
  // resolving A enters B, which asks for A and fails with A's line. Finished values are cached, so
  // a key that several others refer to is expanded once.
  Result<std::string> Resolve(const std::string& key) {
    if (const auto done = resolved_.find(key); done != resolved_.end()) return done->second;
    const RawEntry& entry = raw_.find(key)->second;
    if (!in_progress_.insert(key).second) {
      return Fail(fmt::format("{}:{}: circular reference to ${{{}}}", source_, entry.line, key));
    }
    auto expanded = Expand(entry);
    in_progress_.erase(key);
    if (!expanded) return expanded;
    resolved_.emplace(key, *expanded);
    return expanded;
  }

 private:
  Result<std::string> Expand(const RawEntry& entry) {
    std::string_view rest = entry.value;
    std::string out;
    // For "x${A}y" the first round appends "x" and A's value and leaves "y" in `rest`. Inserted
    // text goes to `out` and is not searched for references again.
    for (auto open = rest.find("${"); open != std::string_view::npos; open = rest.find("${")) {
      out.append(rest.substr(0, open));
      const auto close = rest.find('}', open + 2);
      if (close == std::string_view::npos) {
        return Fail(fmt::format("{}:{}: reference without a closing \"}}\"", source_, entry.line));
      }
      const std::string name(rest.substr(open + 2, close - open - 2));
      if (name.empty()) return Fail(fmt::format("{}:{}: empty reference \"${{}}\"", source_, entry.line));
      if (raw_.contains(name)) {
        auto value = Resolve(name);
        if (!value) return value;
        out.append(*value);
      } else if (const char* env = std::getenv(name.c_str())) {
        out.append(env);  // taken literally: the environment is not expanded
      } else {
        return Fail(fmt::format("{}:{}: cannot expand ${{{}}}: {} is neither in the file nor in the environment",
                                source_, entry.line, name, name));
      }
      rest.remove_prefix(close + 1);
    }
    out.append(rest);
    return out;
  }

  const std::map<std::string, RawEntry, std::less<>>& raw_;
  std::string_view source_;
  std::map<std::string, std::string> resolved_;
  std::set<std::string> in_progress_;
};

}  // namespace

std::optional<std::string> Properties::Get(std::string_view key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

Result<Properties> ParseProperties(std::string_view text, std::string_view source) {
  if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());

  std::map<std::string, RawEntry, std::less<>> raw;
  int line_no = 0;
  while (!text.empty()) {
    ++line_no;
    const auto eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    // In a CRLF file the "\r" would otherwise become part of the value.
    if (line.ends_with('\r')) line.remove_suffix(1);

    const std::string_view content = TrimLeft(line);
    if (content.empty() || content[0] == '#' || content[0] == '!') continue;
    // Only the first "=" splits, so "A=b=c" has the value "b=c".
    const auto eq = content.find('=');
    if (eq == std::string_view::npos) {
      return Fail(fmt::format("{}:{}: expected key=value", source, line_no));
    }
    const std::string_view key = TrimRight(content.substr(0, eq));
    if (key.empty()) return Fail(fmt::format("{}:{}: no key before \"=\"", source, line_no));
    raw.insert_or_assign(std::string(key), RawEntry{std::string(TrimLeft(content.substr(eq + 1))), line_no});
  }

  Properties props;
  Expander expander(raw, source);
  // This is key order, so with several bad values the error need not be for the earliest line.
  for (const auto& [key, entry] : raw) {
    auto value = expander.Resolve(key);
    if (!value) return Fail(value.error());
    props.values_.emplace(key, std::move(*value));
  }
  return props;
}

Result<Properties> LoadPropertiesFile(const std::filesystem::path& path) {
  const std::string name = path.string();
  Result<std::string> text =
      fsutil::ReadWholeFile(name, kMaxPropertiesBytes, fsutil::FileTooLargeText(name, kMaxPropertiesBytes));
  if (!text) return Fail(text.error());
  return ParseProperties(*text, name);
}

}  // namespace app
