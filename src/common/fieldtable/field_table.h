#pragma once

// A record's form, written once as a table of fields: key, member and the few
// options that the member's type alone does not tell. The stored-document
// codec (document::) and the backup-record reader (backuprecord::) both walk
// such tables; see their README files for how a record declares one.
//
//   fieldtable::Table("Tag",
//                     fieldtable::Field("key", &Tag::Key),
//                     fieldtable::Field("seen", &Tag::Seen, fieldtable::kInt64 | fieldtable::kOmitEmpty))
//
// Tables are built at compile time: a missing or misplaced option, an empty
// key or a key given twice stops the build at the offending line.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace fieldtable {

// How a whole number held in 64 bits is written and named. Members of 64-bit
// type must say which; 32-bit members are always 32-bit.
enum class IntForm : std::uint8_t {
  kUnset,
  kInt,    // "int": written as a 32-bit integer when it fits, else 64-bit
  kInt64,  // "int64": always a 64-bit integer
};

class Options {
 public:
  constexpr Options() = default;

  constexpr bool omit_empty() const { return omit_empty_; }
  constexpr IntForm int_form() const { return int_form_; }
  constexpr bool conflicting() const { return conflicting_; }

  friend constexpr Options operator|(Options a, Options b) {
    Options both;
    both.omit_empty_ = a.omit_empty_ || b.omit_empty_;
    both.int_form_ = a.int_form_ != IntForm::kUnset ? a.int_form_ : b.int_form_;
    both.conflicting_ = a.conflicting_ || b.conflicting_ ||
                        (a.int_form_ != IntForm::kUnset && b.int_form_ != IntForm::kUnset);
    return both;
  }

 private:
  friend constexpr Options MakeOptions(bool omit_empty, IntForm form);
  bool omit_empty_ = false;
  IntForm int_form_ = IntForm::kUnset;
  bool conflicting_ = false;
};

constexpr Options MakeOptions(bool omit_empty, IntForm form) {
  Options options;
  options.omit_empty_ = omit_empty;
  options.int_form_ = form;
  return options;
}

// Left out of a written document when the value is empty (see document::).
inline constexpr Options kOmitEmpty = MakeOptions(true, IntForm::kUnset);
inline constexpr Options kInt = MakeOptions(false, IntForm::kInt);
inline constexpr Options kInt64 = MakeOptions(false, IntForm::kInt64);

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type {};

// The value type at the heart of a member: optional and list layers removed.
template <typename T>
struct LeafOf {
  using type = T;
};
template <typename T>
struct LeafOf<std::optional<T>> : LeafOf<T> {};
template <typename T, typename A>
struct LeafOf<std::vector<T, A>> : LeafOf<T> {};
template <typename T>
using Leaf = typename LeafOf<T>::type;

namespace detail {
// Never defined: calling one during constant evaluation stops the build, and
// the compiler's message names the rule that was broken.
void FieldKeyMustNotBeEmpty();
void Int64MemberNeedsKIntOrKInt64();
void KIntAndKInt64AreFor64BitMembersOnly();
void KIntAndKInt64ExcludeEachOther();
void TableFieldsMustBelongToOneRecord();
void TableKeysMustBeUnique();
void TableNeedsAName();
}  // namespace detail

template <typename R, typename M>
struct Field {
  using Record = R;
  using Member = M;

  consteval Field(std::string_view field_key, M R::*field_member, Options field_options = {})
      : key(field_key), member(field_member), options(field_options) {
    constexpr bool is_64_bit = std::is_same_v<Leaf<M>, std::int64_t>;
    if (key.empty()) detail::FieldKeyMustNotBeEmpty();
    if (options.conflicting()) detail::KIntAndKInt64ExcludeEachOther();
    if (is_64_bit && options.int_form() == IntForm::kUnset) detail::Int64MemberNeedsKIntOrKInt64();
    if (!is_64_bit && options.int_form() != IntForm::kUnset) detail::KIntAndKInt64AreFor64BitMembersOnly();
  }

  std::string_view key;
  M R::*member;
  Options options;
};

template <typename R, typename... Fs>
struct Table {
  using Record = R;

  consteval Table(std::string_view table_name, Fs... table_fields) : name(table_name), fields(table_fields...) {
    if (name.empty()) detail::TableNeedsAName();
    if (!(std::is_same_v<typename Fs::Record, R> && ...)) detail::TableFieldsMustBelongToOneRecord();
    const std::string_view keys[] = {table_fields.key...};
    for (std::size_t i = 0; i < sizeof...(Fs); ++i) {
      for (std::size_t j = i + 1; j < sizeof...(Fs); ++j) {
        if (keys[i] == keys[j]) detail::TableKeysMustBeUnique();
      }
    }
  }

  // The record's name, used in messages ("Vx8Instance").
  std::string_view name;
  std::tuple<Fs...> fields;
};

template <typename F, typename... Fs>
Table(std::string_view, F, Fs...) -> Table<typename F::Record, F, Fs...>;

// `field`, declared on a base of `R`, as a field of `R`: a record that
// begins with the members of another lists them from that one's fields.
template <typename R, typename Base, typename M>
  requires std::is_base_of_v<Base, R>
consteval Field<R, M> FieldOf(Field<Base, M> field) {
  return Field<R, M>(field.key, field.member, field.options);
}

// Calls visit(field) for every field in declared order.
template <typename T, typename Visit>
constexpr void ForEach(const T& table, Visit&& visit) {
  std::apply([&](const auto&... field) { (visit(field), ...); }, table.fields);
}

// Calls visit(field) in declared order until one returns true; tells whether one did.
template <typename T, typename Visit>
constexpr bool AnyOf(const T& table, Visit&& visit) {
  return std::apply([&](const auto&... field) { return (visit(field) || ...); }, table.fields);
}

// The fields' keys in declared order.
template <typename T>
constexpr auto KeysOf(const T& table) {
  return std::apply([](const auto&... field) { return std::array<std::string_view, sizeof...(field)>{field.key...}; },
                    table.fields);
}

// Where `key` is among `keys`, looking from `from` on first, then from the
// start; keys.size() when it is not there. Documents mostly hold their keys
// in declared order, so a reader that looks on from its last find finds the
// next key at once.
template <std::size_t N>
constexpr std::size_t FindKey(const std::array<std::string_view, N>& keys, std::string_view key,
                              std::size_t from = 0) {
  for (std::size_t i = from; i < N; ++i) {
    if (keys[i] == key) return i;
  }
  for (std::size_t i = 0; i < from && i < N; ++i) {
    if (keys[i] == key) return i;
  }
  return N;
}

// Calls visit(field) for the field at `index` in declared order; tells
// whether there is one.
template <typename T, typename Visit>
constexpr bool VisitAt(const T& table, std::size_t index, Visit&& visit) {
  return std::apply(
      [&](const auto&... field) {
        std::size_t position = 0;
        return ((position++ == index && (visit(field), true)) || ...);
      },
      table.fields);
}

}  // namespace fieldtable
