#include "vx8importer/inventory/record_json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/backuprecord/json_syntax_error.h"
#include "commons/strutil/hex.h"
#include "commons/strutil/utf8.h"

namespace vx8importer {
namespace {

using json = nlohmann::json;

enum class Token {
  kBeginObject,
  kEndObject,
  kBeginArray,
  kEndArray,
  kNameSeparator,
  kValueSeparator,
  kString,
  kNumber,
  kTrue,
  kFalse,
  kNull,
  kEnd,
  kError,  // a character that starts or continues no token
};

// Puts each value where the reader is: the root, the next item of the open
// list, or the member whose key was read last.
class ValueBuilder {
 public:
  explicit ValueBuilder(json& root) : root_(root) {}

  void Key(std::string&& name) {
    bytes_ += kMemberBytes + HeapBytes(name);
    member_ = &(*open_.back())[std::move(name)];
  }
  // False when the value would nest too deep.
  bool Open(json::value_t kind) {
    if (open_.size() >= kMaxRecordNesting) return false;
    bytes_ += kContainerBytes;
    open_.push_back(Add(kind));
    return true;
  }
  // What the values added so far take, about.
  std::size_t bytes() const { return bytes_; }
  void AddText(std::string&& text) {
    bytes_ += HeapBytes(text);
    Add(std::move(text));
  }
  void Close() { open_.pop_back(); }
  // No object or list is open: the value read last was the whole text's.
  bool Done() const { return open_.empty(); }
  // The innermost open value is a list, not an object.
  bool InList() const { return open_.back()->is_array(); }

  template <class Value>
  json* Add(Value&& value) {
    bytes_ += sizeof(json);
    if (open_.empty()) {
      root_ = json(std::forward<Value>(value));
      return &root_;
    }
    json& parent = *open_.back();
    if (parent.is_array()) {
      parent.emplace_back(std::forward<Value>(value));
      return &parent.back();
    }
    *member_ = json(std::forward<Value>(value));
    return member_;
  }

  // A member's place in its object: a tree node with its key.
  static constexpr std::size_t kMemberBytes = 32 + sizeof(std::string);
  // An object's or a list's own allocation.
  static constexpr std::size_t kContainerBytes = 48;
  // A text beyond the short ones kept inside the string itself.
  static std::size_t HeapBytes(const std::string& text) { return text.size() < 16 ? 0 : text.size() + 1; }

  json& root_;
  std::vector<json*> open_;  // the objects and lists being filled, innermost last
  json* member_ = nullptr;
  std::size_t bytes_ = 0;
};

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// A scanner and a parser in one. The position it reports is the count of
// characters read when it gave up, reading the end counting as one more and
// the character after a number's last digit not counting, as nlohmann's
// lexer counts.
class Reader {
 public:
  Reader(std::string_view text, RecordMemory* memory) : text_(text), memory_(memory) {}

  Result<json> Read() {
    json root;
    ValueBuilder builder(root);
    Token token = Scan();
    for (;;) {
      switch (token) {
        case Token::kBeginObject:
          if (!builder.Open(json::value_t::object)) return Fail(ErrNestingTooDeep);
          if (token = Scan(); token == Token::kEndObject) {
            builder.Close();
            break;
          }
          if (token != Token::kString) return SyntaxError();
          builder.Key(std::move(string_));
          if (Scan() != Token::kNameSeparator) return SyntaxError();
          token = Scan();
          continue;
        case Token::kBeginArray:
          if (!builder.Open(json::value_t::array)) return Fail(ErrNestingTooDeep);
          if (token = Scan(); token == Token::kEndArray) {
            builder.Close();
            break;
          }
          continue;
        case Token::kNumber:
          if (!std::isfinite(number_)) return Fail(std::string(backuprecord::kNumberOutOfRange));
          builder.Add(number_);
          break;
        case Token::kString:
          builder.AddText(std::move(string_));
          break;
        case Token::kTrue:
          builder.Add(true);
          break;
        case Token::kFalse:
          builder.Add(false);
          break;
        case Token::kNull:
          builder.Add(nullptr);
          break;
        default:
          return SyntaxError();
      }
      // A value is complete: close what it completes, then find the next.
      if (memory_ != nullptr && builder.bytes() > memory_->limit) return TooLarge();
      for (;;) {
        if (builder.Done()) {
          if (Scan() != Token::kEnd) return SyntaxError();
          if (memory_ != nullptr) memory_->used = builder.bytes();
          return root;
        }
        token = Scan();
        if (token == Token::kValueSeparator) {
          token = Scan();
          if (builder.InList()) break;
          if (token != Token::kString) return SyntaxError();
          builder.Key(std::move(string_));
          if (Scan() != Token::kNameSeparator) return SyntaxError();
          token = Scan();
          break;
        }
        if (token != (builder.InList() ? Token::kEndArray : Token::kEndObject)) return SyntaxError();
        builder.Close();
      }
    }
  }

 private:
  static constexpr int kEndOfText = -1;

  int Get() {
    if (pos_ < text_.size()) return static_cast<unsigned char>(text_[pos_++]);
    pos_ = text_.size() + 1;
    return kEndOfText;
  }
  void Unget() { --pos_; }

  std::unexpected<errors::Error> TooLarge() const {
    return Fail(errors::Error::WithCause(
        fmt::format("{}: more than {} bytes at position {} of {}", ErrRecordTooLarge.message(), memory_->limit,
                    pos_, text_.size()),
        ErrRecordTooLarge));
  }

  std::unexpected<errors::Error> SyntaxError() const {
    return Fail(backuprecord::JsonSyntaxError(pos_, text_.size()));
  }

  // A byte order mark may open the text; a first byte that begins one must
  // complete it.
  bool SkipByteOrderMark() {
    if (Get() == 0xEF) return Get() == 0xBB && Get() == 0xBF;
    Unget();
    return true;
  }

  Token Scan() {
    if (pos_ == 0 && !SkipByteOrderMark()) return Token::kError;
    int c = 0;
    do {
      c = Get();
    } while (c == ' ' || c == '\t' || c == '\n' || c == '\r');
    switch (c) {
      case '{': return Token::kBeginObject;
      case '}': return Token::kEndObject;
      case '[': return Token::kBeginArray;
      case ']': return Token::kEndArray;
      case ':': return Token::kNameSeparator;
      case ',': return Token::kValueSeparator;
      case '"': return ScanString();
      case 't': return ScanLiteral("true", Token::kTrue);
      case 'f': return ScanLiteral("false", Token::kFalse);
      case 'n': return ScanLiteral("null", Token::kNull);
      case '\0':
      case kEndOfText: return Token::kEnd;
      default: return IsDigit(c) || c == '-' ? ScanNumber(c) : Token::kError;
    }
  }

  Token ScanLiteral(std::string_view literal, Token token) {
    for (std::size_t i = 1; i < literal.size(); ++i) {
      if (Get() != literal[i]) return Token::kError;
    }
    return token;
  }

  Token ScanString() {
    string_.clear();
    for (;;) {
      // Plain characters are taken as a run.
      const std::size_t start = pos_;
      while (pos_ < text_.size()) {
        const auto c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++pos_;
      }
      string_.append(text_.data() + start, pos_ - start);
      const int c = Get();
      if (c == '"') return Token::kString;
      // The end of the text or a control character ends the string badly.
      if (c != '\\' || !ScanEscape()) return Token::kError;
    }
  }

  bool ScanEscape() {
    switch (Get()) {
      case '"': string_ += '"'; return true;
      case '\\': string_ += '\\'; return true;
      case '/': string_ += '/'; return true;
      case 'b': string_ += '\b'; return true;
      case 'f': string_ += '\f'; return true;
      case 'n': string_ += '\n'; return true;
      case 'r': string_ += '\r'; return true;
      case 't': string_ += '\t'; return true;
      case 'u': return ScanUnicodeEscape();
      default: return false;
    }
  }

  // After "\u": a code unit, or a surrogate pair written as two escapes.
  bool ScanUnicodeEscape() {
    const int first = CodeUnit();
    if (first < 0) return false;
    if (first >= 0xDC00 && first <= 0xDFFF) return false;
    if (first < 0xD800 || first > 0xDBFF) {
      strutil::AppendUtf8(string_, static_cast<char32_t>(first));
      return true;
    }
    if (Get() != '\\' || Get() != 'u') return false;
    const int second = CodeUnit();
    if (second < 0xDC00 || second > 0xDFFF) return false;
    strutil::AppendUtf8(string_, static_cast<char32_t>(0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00)));
    return true;
  }

  // Four hexadecimal digits, or -1.
  int CodeUnit() {
    int value = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = strutil::HexDigitValue(Get());
      if (digit < 0) return -1;
      value = value * 16 + digit;
    }
    return value;
  }

  Token ScanNumber(int c) {
    const std::size_t start = pos_ - 1;
    bool integer = true;
    if (c == '-' && !IsDigit(c = Get())) return Token::kError;
    if (c == '0') {
      c = Get();
    } else {
      do c = Get();
      while (IsDigit(c));
    }
    if (c == '.') {
      integer = false;
      if (!IsDigit(c = Get())) return Token::kError;
      do c = Get();
      while (IsDigit(c));
    }
    if (c == 'e' || c == 'E') {
      integer = false;
      c = Get();
      if (c == '+' || c == '-') c = Get();
      if (!IsDigit(c)) return Token::kError;
      do c = Get();
      while (IsDigit(c));
    }
    // The character after the number belongs to the next token.
    Unget();
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    if (std::from_chars(first, last, number_).ec == std::errc::result_out_of_range) {
      // Too large is infinite, refused where the number is taken as a value;
      // too small is whatever strtod rounds it to.
      number_ = std::strtod(std::string(first, last).c_str(), nullptr);
    }
    // An integer is read as a whole number first, which has no negative zero.
    if (integer) number_ += 0.0;
    return Token::kNumber;
  }

  std::string_view text_;
  RecordMemory* memory_;
  std::size_t pos_ = 0;
  std::string string_;  // the last string scanned
  double number_ = 0;   // the last number scanned
};

}  // namespace

Result<nlohmann::json> ReadRecordJson(std::string_view text, RecordMemory* memory) {
  return Reader(text, memory).Read();
}

}  // namespace vx8importer
