#pragma once

// Documents made of chosen keys of a record, in the caller's order: update
// filters and "$set" updates.
//
//   static constexpr auto kFilter = document::Keys<Service>("account_id", "serviceID");
//   static constexpr auto kSet = document::Keys<OnpConfig>("ssl_configuration.option", "device_api.ssl");
//   Result<document::Bson> filter = document::EncodeKeys(service, kFilter);
//   Result<document::Bson> update = document::SetUpdate(config, kSet);
//
// A key is a field's key, or a dotted path through sub-records down to a field
// ("device_api.ssl"); the written key is the path as given. Every key is
// written with the record's value even when it is empty: omit rules are for
// whole documents only, so an absent identifier or list is written as null.
// A path through an absent sub-record writes null. Keys are checked when the
// program is built: a key that names no field stops the build.

#include <bson/bson.h>

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/document/bson.h"
#include "common/document/codec.h"
#include "errors/error.h"

namespace document {

template <Record R, std::size_t N>
struct KeyList {
  std::array<std::string_view, N> keys;
  // Where in the record's table each key's first step is, found once, when
  // the list is built: lists are made by Keys() below, never by hand.
  std::array<std::size_t, N> fields;
};

namespace detail {

// Never defined: reaching one while building a key list stops the build.
void KeyNamesNoFieldOfTheRecord();
void KeyGivenTwice();

template <typename M>
struct SubRecordOf {
  using type = void;
};
template <Record M>
struct SubRecordOf<M> {
  using type = M;
};
template <Record M>
struct SubRecordOf<std::optional<M>> {
  using type = M;
};

template <Record R>
constexpr bool IsKeyPath(std::string_view path) {
  const std::size_t dot = path.find('.');
  const std::string_view head = path.substr(0, dot);
  return fieldtable::AnyOf(kTableOf<R>, [&](const auto& field) {
    if (field.key != head) return false;
    if (dot == std::string_view::npos) return true;
    using Member = typename std::remove_cvref_t<decltype(field)>::Member;
    using Sub = typename SubRecordOf<Member>::type;
    if constexpr (std::is_void_v<Sub>) {
      return false;
    } else {
      return IsKeyPath<Sub>(path.substr(dot + 1));
    }
  });
}

template <Record R>
Step AppendPath(bson_t* out, const R& record, std::string_view written_key, std::string_view path);

// Appends the value at `path`, which starts at the record's field `index`,
// under `written_key`.
template <Record R>
Step AppendFieldPath(bson_t* out, const R& record, std::string_view written_key, std::size_t index,
                     std::string_view path) {
  const std::size_t dot = path.find('.');
  Step step;
  fieldtable::VisitAt(kTableOf<R>, index, [&](const auto& field) {
    const auto& value = record.*(field.member);
    using Member = typename std::remove_cvref_t<decltype(field)>::Member;
    if (dot == std::string_view::npos) {
      step = Append(out, written_key, value, field.options.int_form());
    } else if constexpr (Record<Member>) {
      step = AppendPath(out, value, written_key, path.substr(dot + 1));
    } else if constexpr (!std::is_void_v<typename SubRecordOf<Member>::type>) {
      step = value.has_value() ? AppendPath(out, *value, written_key, path.substr(dot + 1))
                               : AppendNull(out, written_key);
    }
  });
  return step;
}

template <Record R>
Step AppendPath(bson_t* out, const R& record, std::string_view written_key, std::string_view path) {
  const std::size_t index = fieldtable::FindKey(kKeysOf<R>, path.substr(0, path.find('.')));
  return AppendFieldPath(out, record, written_key, index, path);
}

template <Record R, std::size_t N>
Step AppendKeys(bson_t* out, const R& record, const KeyList<R, N>& list) {
  for (std::size_t i = 0; i < N; ++i) {
    const std::string_view key = list.keys[i];
    if (Step step = AppendFieldPath(out, record, key, list.fields[i], key); !step) return Within(key, std::move(step));
  }
  return {};
}

}  // namespace detail

template <Record R, typename... K>
  requires(std::is_convertible_v<const K&, std::string_view> && ...)
consteval KeyList<R, sizeof...(K)> Keys(const K&... keys) {
  KeyList<R, sizeof...(K)> list{{std::string_view(keys)...}, {}};
  for (std::size_t i = 0; i < list.keys.size(); ++i) {
    if (!detail::IsKeyPath<R>(list.keys[i])) detail::KeyNamesNoFieldOfTheRecord();
    list.fields[i] = fieldtable::FindKey(kKeysOf<R>, list.keys[i].substr(0, list.keys[i].find('.')));
    for (std::size_t j = i + 1; j < list.keys.size(); ++j) {
      if (list.keys[i] == list.keys[j]) detail::KeyGivenTwice();
    }
  }
  return list;
}

// A document of the listed keys with the record's values, in list order.
template <Record R, std::size_t N>
Result<Bson> EncodeKeys(const R& record, const KeyList<R, N>& list) {
  Bson doc = NewBson();
  if (detail::Step step = detail::AppendKeys(doc.get(), record, list); !step) {
    return Fail(detail::EncodeError(step.error()));
  }
  return doc;
}

// {"$set": {<listed keys>}}.
template <Record R, std::size_t N>
Result<Bson> SetUpdate(const R& record, const KeyList<R, N>& list) {
  Bson doc = NewBson();
  bson_t set;
  if (!bson_append_document_begin(doc.get(), "$set", 4, &set)) return Fail(detail::EncodeError(detail::Refused()));
  detail::Step step = detail::AppendKeys(&set, record, list);
  const bool ended = bson_append_document_end(doc.get(), &set);
  if (!step) return Fail(detail::EncodeError(step.error()));
  if (!ended) return Fail(detail::EncodeError(detail::Refused()));
  return doc;
}

}  // namespace document
