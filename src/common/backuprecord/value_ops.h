#pragma once

// How each member type of a backup record takes a JSON value. The handlers are
// plain function tables, generated once per member type, so that one
// non-template reader (reader.cpp) serves every record.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/fieldtable/field_table.h"
#include "commons/strutil/ascii.h"

namespace backuprecord {

// A backup record is a type whose namespace holds
//   constexpr auto BackupFields(std::type_identity<R>) { return fieldtable::Table("R", ...); }
template <typename T>
concept Record = requires { BackupFields(std::type_identity<T>{}); };

template <Record R>
inline constexpr auto kTableOf = BackupFields(std::type_identity<R>{});

namespace detail {

using fieldtable::IntForm;

// A JSON number as written (its literal) and as a double.
struct Number {
  std::string_view literal;
  double value;
};

enum class Stored {
  kYes,
  kWrongKind,  // a JSON value of another kind than the member takes
  kBadNumber,  // a number that the integer member cannot hold exactly
};

struct RecordOps;

struct ValueOps {
  // The member's type as the error messages name it: "int64", "[]string", "Setting".
  std::string (*type_name)();
  void (*null)(void* target);
  Stored (*boolean)(void* target, bool value);
  Stored (*number)(void* target, const Number& number);
  Stored (*string)(void* target, std::string&& value);
  // Records: readies the target and returns the record to fill.
  void* (*open_object)(void* target);
  const RecordOps* record;
  // Lists: readies the target and returns the list; append adds a fresh element.
  void* (*open_array)(void* target);
  void* (*append)(void* list);
  const ValueOps* element;
};

// The field that a key selects: where its value goes, its declared key, and
// whether the key names it exactly (or only regardless of letter case).
struct Match {
  const ValueOps* ops = nullptr;
  void* target = nullptr;
  std::string_view key;
  bool exact = false;
};

struct RecordOps {
  std::string_view name;
  Match (*match)(void* record, std::string_view key);
};

// A whole number in [min, max] written without fraction or exponent, as
// Go's strconv.ParseInt reads it.
template <typename I>
std::optional<I> ParseWhole(std::string_view literal) {
  std::int64_t value = 0;
  const char* end = literal.data() + literal.size();
  const auto [stop, status] = std::from_chars(literal.data(), end, value);
  if (status != std::errc() || stop != end) return std::nullopt;
  if (value < std::numeric_limits<I>::min() || value > std::numeric_limits<I>::max()) return std::nullopt;
  return static_cast<I>(value);
}

inline void Unchanged(void*) {}
inline Stored RefuseBool(void*, bool) { return Stored::kWrongKind; }
inline Stored RefuseNumber(void*, const Number&) { return Stored::kWrongKind; }
inline Stored RefuseString(void*, std::string&&) { return Stored::kWrongKind; }

template <typename T, IntForm F>
struct Ops;

template <typename T, IntForm F>
inline constexpr ValueOps kValueOps = Ops<T, F>::kOps;

template <IntForm F>
struct Ops<std::string, F> {
  static std::string Name() { return "string"; }
  static Stored String(void* target, std::string&& value) {
    *static_cast<std::string*>(target) = std::move(value);
    return Stored::kYes;
  }
  static constexpr ValueOps kOps{Name, Unchanged, RefuseBool, RefuseNumber, String, nullptr, nullptr, nullptr, nullptr, nullptr};
};

template <IntForm F>
struct Ops<bool, F> {
  static std::string Name() { return "bool"; }
  static Stored Bool(void* target, bool value) {
    *static_cast<bool*>(target) = value;
    return Stored::kYes;
  }
  static constexpr ValueOps kOps{Name, Unchanged, Bool, RefuseNumber, RefuseString, nullptr, nullptr, nullptr, nullptr, nullptr};
};

template <typename I, IntForm F>
  requires(std::is_same_v<I, std::int32_t> || std::is_same_v<I, std::int64_t>)
struct Ops<I, F> {
  static std::string Name() {
    if constexpr (std::is_same_v<I, std::int32_t>) return "int32";
    return F == IntForm::kInt ? "int" : "int64";
  }
  static Stored Whole(void* target, const Number& number) {
    const std::optional<I> value = ParseWhole<I>(number.literal);
    if (!value) return Stored::kBadNumber;
    *static_cast<I*>(target) = *value;
    return Stored::kYes;
  }
  static constexpr ValueOps kOps{Name, Unchanged, RefuseBool, Whole, RefuseString, nullptr, nullptr, nullptr, nullptr, nullptr};
};

template <IntForm F>
struct Ops<double, F> {
  static std::string Name() { return "float64"; }
  static Stored Real(void* target, const Number& number) {
    *static_cast<double*>(target) = number.value;
    return Stored::kYes;
  }
  static constexpr ValueOps kOps{Name, Unchanged, RefuseBool, Real, RefuseString, nullptr, nullptr, nullptr, nullptr, nullptr};
};

template <Record R>
Match MatchField(void* target, std::string_view key);

template <Record R, IntForm F>
struct Ops<R, F> {
  static std::string Name() { return std::string(kTableOf<R>.name); }
  static void* Open(void* target) { return target; }
  static constexpr RecordOps kRecord{kTableOf<R>.name, MatchField<R>};
  // A null leaves a record as it is.
  static constexpr ValueOps kOps{Name, Unchanged, RefuseBool, RefuseNumber, RefuseString, Open, &kRecord, nullptr, nullptr, nullptr};
};

// A record or value that may be absent: null makes it absent, anything else
// makes it present and is read into it.
template <typename T, IntForm F>
struct Ops<std::optional<T>, F> {
  static constexpr const ValueOps& kInner = kValueOps<T, F>;
  static T* Present(void* target) {
    auto& optional = *static_cast<std::optional<T>*>(target);
    if (!optional.has_value()) optional.emplace();
    return &*optional;
  }
  static void Absent(void* target) { static_cast<std::optional<T>*>(target)->reset(); }
  static Stored Bool(void* target, bool value) { return kInner.boolean(Present(target), value); }
  static Stored Num(void* target, const Number& number) { return kInner.number(Present(target), number); }
  static Stored Str(void* target, std::string&& value) { return kInner.string(Present(target), std::move(value)); }
  static void* OpenObject(void* target) { return kInner.open_object(Present(target)); }
  static void* OpenArray(void* target) { return kInner.open_array(Present(target)); }
  static constexpr ValueOps kOps{kInner.type_name,
                                 Absent,
                                 Bool,
                                 Num,
                                 Str,
                                 kInner.open_object ? OpenObject : nullptr,
                                 kInner.record,
                                 kInner.open_array ? OpenArray : nullptr,
                                 kInner.append,
                                 kInner.element};
};

// A list: null empties it; an array replaces its elements.
template <typename T, IntForm F>
struct Ops<std::vector<T>, F> {
  static constexpr const ValueOps& kElement = kValueOps<T, F>;
  static std::string Name() { return "[]" + kElement.type_name(); }
  static void Clear(void* target) { static_cast<std::vector<T>*>(target)->clear(); }
  static void* Open(void* target) {
    Clear(target);
    return target;
  }
  static void* Append(void* list) { return &static_cast<std::vector<T>*>(list)->emplace_back(); }
  static constexpr ValueOps kOps{Name, Clear, RefuseBool, RefuseNumber, RefuseString, nullptr, nullptr, Open, Append, &kElement};
};

template <Record R, std::size_t I>
Match FieldMatch(R& record) {
  constexpr const auto& field = std::get<I>(kTableOf<R>.fields);
  using Member = typename std::remove_cvref_t<decltype(field)>::Member;
  using Leaf = fieldtable::Leaf<Member>;
  static_assert(std::is_same_v<Leaf, std::string> || std::is_same_v<Leaf, bool> ||
                    std::is_same_v<Leaf, std::int32_t> || std::is_same_v<Leaf, std::int64_t> ||
                    std::is_same_v<Leaf, double> || Record<Leaf>,
                "a backup record field holds text, bool, int32_t, int64_t, double, a backup record, "
                "or an optional or list of these");
  return {&kValueOps<Member, field.options.int_form()>, &(record.*field.member), field.key};
}

// The field of `key`: the one whose key is exactly `key`, else the first whose
// key differs from it only in letter case.
template <Record R>
Match MatchField(void* target, std::string_view key) {
  R& record = *static_cast<R*>(target);
  constexpr std::size_t kCount = std::tuple_size_v<std::remove_cvref_t<decltype(kTableOf<R>.fields)>>;
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    Match found;
    // The folds stop at the first match; their value is not needed.
    (void)((std::get<I>(kTableOf<R>.fields).key == key && (found = FieldMatch<R, I>(record), true)) || ...);
    found.exact = found.ops != nullptr;
    if (found.ops == nullptr) {
      (void)((strutil::EqualFoldASCII(std::get<I>(kTableOf<R>.fields).key, key) &&
              (found = FieldMatch<R, I>(record), true)) ||
             ...);
    }
    return found;
  }(std::make_index_sequence<kCount>{});
}

}  // namespace detail
}  // namespace backuprecord
