#include "initialize/dotenv.h"

#include <algorithm>

#include <fmt/format.h>

#include "commons/envutil/env.h"
#include "commons/fsutil/whole_file.h"

namespace initialize {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.'; }

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Result<DotenvEntries> Parse() {
    DotenvEntries entries;
    for (;;) {
      SkipBlanks();
      if (AtEnd()) return entries;
      if (AtLineEnd()) {
        SkipLineEnd();
        continue;
      }
      if (Peek() == '#') {
        SkipToLineEnd();
        continue;
      }
      auto entry = Entry();
      if (!entry) return Fail(entry.error());
      const auto same_name = [&](const auto& e) { return e.first == entry->first; };
      if (auto it = std::ranges::find_if(entries, same_name); it != entries.end()) {
        it->second = std::move(entry->second);
      } else {
        entries.push_back(*std::move(entry));
      }
    }
  }

 private:
  Result<std::pair<std::string, std::string>> Entry() {
    if (text_.substr(pos_).starts_with("export") && pos_ + 6 < text_.size() && IsBlank(text_[pos_ + 6])) {
      pos_ += 6;
      SkipBlanks();
    }
    const std::size_t name_begin = pos_;
    if (AtEnd() || !IsNameStart(Peek())) return Fail(Problem("expected a variable name"));
    while (!AtEnd() && IsNameChar(Peek())) ++pos_;
    std::string name(text_.substr(name_begin, pos_ - name_begin));
    SkipBlanks();
    if (AtEnd() || Peek() != '=') return Fail(Problem(fmt::format("expected \"=\" after {}", name)));
    ++pos_;
    SkipBlanks();

    Result<std::string> value = std::string();
    if (!AtEnd() && (Peek() == '"' || Peek() == '\'')) {
      value = Quoted(name);
      if (value) {
        SkipBlanks();
        if (!AtEnd() && Peek() == '#') SkipToLineEnd();
        if (!AtEnd() && !AtLineEnd()) return Fail(Problem(fmt::format("text after the quoted value of {}", name)));
      }
    } else {
      value = Unquoted();
    }
    if (!value) return Fail(value.error());
    return std::pair{std::move(name), *std::move(value)};
  }

  Result<std::string> Quoted(const std::string& name) {
    const std::size_t first_line = line_;
    const char quote = text_[pos_++];
    std::string value;
    while (!AtEnd() && Peek() != quote) {
      char c = text_[pos_++];
      if (c == '\n') ++line_;
      if (quote == '"' && c == '\\' && !AtEnd()) {
        c = text_[pos_++];
        switch (c) {
          case 'n': value += '\n'; continue;
          case 'r': value += '\r'; continue;
          case 't': value += '\t'; continue;
          case '"': case '\\': value += c; continue;
          default: value += '\\'; break;  // kept as written
        }
        if (c == '\n') ++line_;
      }
      value += c;
    }
    if (AtEnd()) {
      line_ = first_line;
      return Fail(Problem(fmt::format("the quoted value of {} is not closed", name)));
    }
    ++pos_;  // the closing quote
    return value;
  }

  // To the end of the line; a "#" after a blank starts a comment.
  Result<std::string> Unquoted() {
    const std::size_t begin = pos_;
    std::size_t end = pos_;
    while (!AtEnd() && !AtLineEnd()) {
      if (Peek() == '#' && pos_ > begin && IsBlank(text_[pos_ - 1])) {
        SkipToLineEnd();
        break;
      }
      ++pos_;
      end = pos_;
    }
    std::string_view value = text_.substr(begin, end - begin);
    while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
    return std::string(value);
  }

  errors::Error Problem(std::string_view what) const { return errors::Error(fmt::format("line {}: {}", line_, what)); }

  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return text_[pos_]; }
  bool AtLineEnd() const { return Peek() == '\n' || (Peek() == '\r' && (pos_ + 1 == text_.size() || text_[pos_ + 1] == '\n')); }
  void SkipBlanks() {
    while (!AtEnd() && IsBlank(Peek())) ++pos_;
  }
  void SkipToLineEnd() {
    while (!AtEnd() && !AtLineEnd()) ++pos_;
  }
  void SkipLineEnd() {
    if (Peek() == '\r') ++pos_;
    if (!AtEnd() && Peek() == '\n') ++pos_;
    ++line_;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
};

}  // namespace

Result<DotenvEntries> ParseDotenv(std::string_view text) {
  // Editors on some systems start UTF-8 text with a byte-order mark.
  if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
  return Parser(text).Parse();
}

Status LoadDotenv(const std::string& path) {
  auto content = fsutil::ReadWholeFile(path, kMaxDotenvBytes, fsutil::FileTooLargeText(path, kMaxDotenvBytes));
  if (!content) return Fail(content.error());
  auto entries = ParseDotenv(*content);
  if (!entries) return FailWrap(path, entries.error());
  for (const auto& [name, value] : *entries) envutil::SetIfUnset(name, value);
  return {};
}

}  // namespace initialize
