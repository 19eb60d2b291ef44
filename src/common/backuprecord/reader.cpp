#include "common/backuprecord/reader.h"

#include <fmt/format.h>

#include <charconv>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/backuprecord/go_number.h"
#include "common/backuprecord/json_syntax_error.h"
#include "commons/strutil/utf8.h"

namespace backuprecord::detail {

namespace {

// nlohmann's id for a number too large for a double.
constexpr int kNumberOverflow = 406;

// Which keys an object of the input holds exactly as written. Objects are
// counted in document order from 0, every object of the input included.
class ObjectKeys {
 public:
  virtual bool Holds(std::size_t object, std::string_view key) = 0;

 protected:
  ~ObjectKeys() = default;
};

// Fills a record from a stream of JSON events in document order, as Go's
// encoding/json does: the first type error is kept and reading goes on, so a
// later syntax error still wins, as in Go, where the whole text is checked
// before anything is stored. Unlike Go, a field's exact key wins over a key
// in another letter case wherever the two stand in the object: the other key
// is skipped as one that names no field.
class Reader {
 public:
  Reader(const ValueOps& top, void* target, ObjectKeys& keys) : top_{&top, target}, keys_(keys) {}

  bool null() {
    Scalar("null", [](const Slot& slot) {
      slot.ops->null(slot.target);
      return Stored::kYes;
    });
    return true;
  }

  bool boolean(bool value) {
    Scalar("bool", [&](const Slot& slot) { return slot.ops->boolean(slot.target, value); });
    return true;
  }

  bool number_integer(nlohmann::json::number_integer_t value) { return Integer(value); }
  bool number_unsigned(nlohmann::json::number_unsigned_t value) { return Integer(value); }

  bool number_float(nlohmann::json::number_float_t value, const std::string& literal) {
    NumberValue({literal, value});
    return true;
  }

  bool string(std::string& value) {
    Scalar("string", [&](const Slot& slot) { return slot.ops->string(slot.target, std::move(value)); });
    return true;
  }

  bool binary(nlohmann::json::binary_t& /*value*/) {
    // JSON text has no binary values.
    return true;
  }

  bool start_object(std::size_t /*elements*/) {
    const std::size_t object = objects_seen_++;
    if (InSkippedValue()) return true;
    const Slot slot = Next();
    if (slot.ops == nullptr) return Skip();
    if (slot.ops->open_object == nullptr) {
      TypeError("object", *slot.ops);
      return Skip();
    }
    frames_.push_back({.kind = Frame::Kind::kRecord,
                       .record = slot.ops->record,
                       .target = slot.ops->open_object(slot.target),
                       .path_depth = path_.size(),
                       .saved_struct = struct_,
                       .object = object});
    return true;
  }

  bool key(std::string& key) {
    Frame& frame = frames_.back();
    if (frame.kind != Frame::Kind::kRecord) return true;
    Match match = frame.record->match(frame.target, key);
    if (match.ops != nullptr && !match.exact && keys_.Holds(frame.object, match.key)) match = {};
    frame.pending = {match.ops, match.target};
    if (match.ops != nullptr) {
      path_.push_back(match.key);
      struct_ = frame.record->name;
    }
    return true;
  }

  bool end_object() { return EndContainer(); }

  bool start_array(std::size_t /*elements*/) {
    if (InSkippedValue()) return true;
    const Slot slot = Next();
    if (slot.ops == nullptr) return Skip();
    if (slot.ops->open_array == nullptr) {
      TypeError("array", *slot.ops);
      return Skip();
    }
    frames_.push_back({.kind = Frame::Kind::kList,
                       .list = slot.ops,
                       .target = slot.ops->open_array(slot.target),
                       .path_depth = path_.size(),
                       .saved_struct = struct_});
    return true;
  }

  bool end_array() { return EndContainer(); }

  bool parse_error(std::size_t position, const std::string& /*last_token*/, const nlohmann::detail::exception& ex) {
    // A number beyond a double's range is refused as the inventory reader
    // refuses it (never quoted: the text may be a secret's neighbour).
    syntax_error_ = ex.id == kNumberOverflow ? std::string(kNumberOutOfRange) : JsonSyntaxError(position, input_size_);
    return false;
  }

  void set_input_size(std::size_t size) { input_size_ = size; }

  Status Outcome() const {
    if (syntax_error_) return Fail(*syntax_error_);
    if (type_error_) return Fail(*type_error_);
    return {};
  }

 private:
  // Where the next value goes; no ops: it is skipped.
  struct Slot {
    const ValueOps* ops = nullptr;
    void* target = nullptr;
  };

  struct Frame {
    enum class Kind { kRecord, kList, kSkip };
    Kind kind;
    const RecordOps* record = nullptr;  // kRecord
    const ValueOps* list = nullptr;     // kList
    void* target = nullptr;
    Slot pending;  // kRecord: the field named by the last key
    std::size_t path_depth = 0;
    std::string_view saved_struct;
    std::size_t nested = 0;  // kSkip: containers open inside the skipped one
    std::size_t object = 0;  // kRecord: the object's number (ObjectKeys)
  };

  Slot Next() {
    if (frames_.empty()) return std::exchange(top_, Slot{});
    Frame& frame = frames_.back();
    switch (frame.kind) {
      case Frame::Kind::kRecord:
        return std::exchange(frame.pending, Slot{});
      case Frame::Kind::kList:
        return {frame.list->element, frame.list->append(frame.target)};
      case Frame::Kind::kSkip:
        break;
    }
    return {};
  }

  // A value is complete: a record's field context ends with it.
  void ValueDone() {
    if (frames_.empty()) return;
    const Frame& frame = frames_.back();
    if (frame.kind != Frame::Kind::kRecord) return;
    path_.resize(frame.path_depth);
    struct_ = frame.saved_struct;
  }

  bool Skip() {
    frames_.push_back({.kind = Frame::Kind::kSkip, .path_depth = path_.size(), .saved_struct = struct_});
    return true;
  }

  // A container inside a skipped value only deepens the skip.
  bool InSkippedValue() {
    if (frames_.empty() || frames_.back().kind != Frame::Kind::kSkip) return false;
    ++frames_.back().nested;
    return true;
  }

  bool EndContainer() {
    Frame& frame = frames_.back();
    if (frame.kind == Frame::Kind::kSkip && frame.nested > 0) {
      --frame.nested;
      return true;
    }
    frames_.pop_back();
    ValueDone();
    return true;
  }

  template <typename Store>
  void Scalar(std::string_view kind, Store&& store) {
    const Slot slot = Next();
    if (slot.ops != nullptr) {
      if (store(slot) == Stored::kWrongKind) TypeError(std::string(kind), *slot.ops);
    }
    ValueDone();
  }

  template <typename I>
  bool Integer(I value) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    NumberValue({std::string_view(buffer, static_cast<std::size_t>(end - buffer)), static_cast<double>(value)});
    return true;
  }

  void NumberValue(const Number& number) {
    const Slot slot = Next();
    if (slot.ops != nullptr) {
      switch (slot.ops->number(slot.target, number)) {
        case Stored::kYes:
          break;
        case Stored::kWrongKind:
          TypeError("number", *slot.ops);
          break;
        case Stored::kBadNumber:
          TypeError(fmt::format("number {}", number.literal), *slot.ops);
          break;
      }
    }
    ValueDone();
  }

  void TypeError(const std::string& value, const ValueOps& ops) {
    if (type_error_) return;
    if (path_.empty()) {
      type_error_ = fmt::format("json: cannot unmarshal {} into Go value of type {}", value, ops.type_name());
    } else {
      type_error_ = fmt::format("json: cannot unmarshal {} into Go struct field {}.{} of type {}", value, struct_,
                                fmt::join(path_, "."), ops.type_name());
    }
  }

  Slot top_;
  ObjectKeys& keys_;
  std::size_t objects_seen_ = 0;
  std::vector<Frame> frames_;
  // The declared keys from the outermost record down to the current field, and
  // the record that holds that field: what Go's messages name.
  std::vector<std::string_view> path_;
  std::string_view struct_;
  std::optional<std::string> type_error_;
  std::optional<std::string> syntax_error_;
  std::size_t input_size_ = 0;
};

// The keys of a text's objects, gathered by a second pass over the text on
// the first question: only a record with a key in another letter case than
// its field's asks one. What it holds grows with the text, whose size the
// caller limits (a settings line: 64 KiB).
class TextKeys final : public ObjectKeys {
 public:
  explicit TextKeys(std::string_view text) : text_(text) {}

  bool Holds(std::size_t object, std::string_view key) override {
    if (!gathered_) Gather();
    return keys_.contains({object, std::string(key)});
  }

 private:
  // Notes every key with the number of the object it stands in.
  struct Gatherer final : nlohmann::json_sax<nlohmann::json> {
    explicit Gatherer(std::set<std::pair<std::size_t, std::string>>& into) : keys(into) {}
    bool null() override { return true; }
    bool boolean(bool /*value*/) override { return true; }
    bool number_integer(number_integer_t /*value*/) override { return true; }
    bool number_unsigned(number_unsigned_t /*value*/) override { return true; }
    bool number_float(number_float_t /*value*/, const string_t& /*literal*/) override { return true; }
    bool string(string_t& /*value*/) override { return true; }
    bool binary(binary_t& /*value*/) override { return true; }
    bool start_object(std::size_t /*elements*/) override {
      open.push_back(seen++);
      return true;
    }
    bool key(string_t& key) override {
      keys.emplace(open.back(), key);
      return true;
    }
    bool end_object() override {
      open.pop_back();
      return true;
    }
    bool start_array(std::size_t /*elements*/) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                     const nlohmann::detail::exception& /*ex*/) override {
      return false;
    }

    std::set<std::pair<std::size_t, std::string>>& keys;
    std::vector<std::size_t> open;
    std::size_t seen = 0;
  };

  void Gather() {
    gathered_ = true;
    Gatherer gatherer(keys_);
    try {
      nlohmann::json::sax_parse(text_.begin(), text_.end(), &gatherer);
    } catch (const std::exception&) {
      // The reading pass meets the same text and fails on it.
    }
  }

  std::string_view text_;
  bool gathered_ = false;
  std::set<std::pair<std::size_t, std::string>> keys_;
};

// The objects of a decoded value, numbered as Replay hands them over.
class ValueKeys final : public ObjectKeys {
 public:
  void Opened(const nlohmann::json& object) { objects_.push_back(&object); }
  bool Holds(std::size_t object, std::string_view key) override { return objects_[object]->contains(key); }

 private:
  std::vector<const nlohmann::json*> objects_;
};

// Replays a JSON value as the events its text would give, objects' keys in
// sorted order and every number as a double, the way Go writes a decoded map
// back to JSON. Iterative, so deep nesting cannot exhaust the stack.
void Replay(const nlohmann::json& root, Reader& reader, ValueKeys& keys) {
  struct Open {
    const nlohmann::json* node;
    nlohmann::json::const_iterator next;
  };
  std::vector<Open> open;
  const auto emit = [&](const nlohmann::json& value) {
    switch (value.type()) {
      case nlohmann::json::value_t::object:
        keys.Opened(value);
        reader.start_object(value.size());
        open.push_back({&value, value.cbegin()});
        break;
      case nlohmann::json::value_t::array:
        reader.start_array(value.size());
        open.push_back({&value, value.cbegin()});
        break;
      case nlohmann::json::value_t::boolean:
        reader.boolean(value.get<bool>());
        break;
      case nlohmann::json::value_t::number_integer:
      case nlohmann::json::value_t::number_unsigned:
      case nlohmann::json::value_t::number_float: {
        const double number = value.get<double>();
        reader.number_float(number, GoJsonNumber(number));
        break;
      }
      case nlohmann::json::value_t::string: {
        std::string text = value.get<std::string>();
        reader.string(text);
        break;
      }
      default:
        reader.null();
        break;
    }
  };
  emit(root);
  while (!open.empty()) {
    Open& top = open.back();
    if (top.next == top.node->cend()) {
      if (top.node->is_object()) {
        reader.end_object();
      } else {
        reader.end_array();
      }
      open.pop_back();
      continue;
    }
    const auto current = top.next++;
    if (top.node->is_object()) {
      std::string key = current.key();
      reader.key(key);
    }
    emit(*current);  // may grow `open`; `top` is not used after this
  }
}

}  // namespace

Status ReadText(std::string_view json, const ValueOps& ops, void* target) {
  // Bytes that are not UTF-8 stand for U+FFFD, as in an inventory line.
  std::string repaired;
  if (!strutil::IsValidUtf8(json)) {
    repaired = strutil::ValidUtf8(json);
    json = repaired;
  }
  TextKeys keys(json);
  Reader reader(ops, target, keys);
  reader.set_input_size(json.size());
  try {
    nlohmann::json::sax_parse(json.begin(), json.end(), &reader);
  } catch (const std::exception&) {
    return Fail("invalid JSON: the text could not be read");
  }
  return reader.Outcome();
}

Status ReadValue(const nlohmann::json& value, const ValueOps& ops, void* target) {
  ValueKeys keys;
  Reader reader(ops, target, keys);
  Replay(value, reader, keys);
  return reader.Outcome();
}

}  // namespace backuprecord::detail
