#pragma once

// The stored form of records: one encoder and one decoder for every record
// that declares its field table (see README.md).
//
//   Result<document::Bson> doc = document::Encode(device);
//   Result<Device> back = document::Decode<Device>(*doc.value());
//
// Encoding writes the fields in declared order under their keys; a field
// marked kOmitEmpty is left out when its value is empty. Decoding reads every
// key the record names, ignores the others, leaves a missing key's field
// empty, reads null as the empty value, and fails on a value that cannot be
// read as the field's type, naming the key path and the type found.

#include <bson/bson.h>

#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/document/bson.h"
#include "common/document/value_codec.h"
#include "common/fieldtable/field_table.h"
#include "errors/error.h"

namespace document {

// A record is a type whose namespace holds
//   constexpr auto DocumentFields(std::type_identity<R>) { return fieldtable::Table(...); }
template <typename T>
concept Record = requires { DocumentFields(std::type_identity<T>{}); };

template <Record R>
inline constexpr auto kTableOf = DocumentFields(std::type_identity<R>{});
template <Record R>
inline constexpr auto kKeysOf = fieldtable::KeysOf(kTableOf<R>);

namespace detail {

// Append and Read report a problem's path below the value they handle; the
// caller, who knows the value's key, puts that key in front.
template <typename M>
Step Append(bson_t* out, std::string_view key, const M& value, IntForm form);
template <typename M>
Step Read(const bson_iter_t& iter, M& out, IntForm form);

template <typename M>
bool IsEmpty(const M& value) {
  if constexpr (fieldtable::IsOptional<M>::value) {
    if constexpr (fieldtable::IsVector<typename M::value_type>::value) {
      return !value.has_value() || value->empty();
    } else {
      return !value.has_value();
    }
  } else if constexpr (fieldtable::IsVector<M>::value) {
    return value.empty();
  } else if constexpr (Record<M>) {
    return false;  // a present sub-document is written even when all its fields are empty
  } else {
    return IsEmptyLeaf(value);
  }
}

template <Record R>
Step AppendFields(bson_t* out, const R& record) {
  Step result;
  fieldtable::AnyOf(kTableOf<R>, [&](const auto& field) {
    const auto& value = record.*(field.member);
    if (field.options.omit_empty() && IsEmpty(value)) return false;
    result = Within(field.key, Append(out, field.key, value, field.options.int_form()));
    return !result.has_value();
  });
  return result;
}

template <typename M>
Step Append(bson_t* out, std::string_view key, const M& value, IntForm form) {
  const int key_length = static_cast<int>(key.size());
  if constexpr (fieldtable::IsOptional<M>::value) {
    if (!value.has_value()) return AppendNull(out, key);
    return Append(out, key, *value, form);
  } else if constexpr (fieldtable::IsVector<M>::value) {
    bson_t child;
    if (!bson_append_array_begin(out, key.data(), key_length, &child)) return std::unexpected(Refused());
    Step step;
    for (std::size_t i = 0; i < value.size() && step; ++i) {
      char buffer[16];
      const char* index_key = nullptr;
      const std::size_t length = bson_uint32_to_string(static_cast<std::uint32_t>(i), &index_key, buffer, sizeof buffer);
      step = Within(std::string_view(index_key, length), Append(&child, std::string_view(index_key, length), value[i], form));
    }
    const bool ended = bson_append_array_end(out, &child);
    if (!step) return step;
    if (!ended) return std::unexpected(Refused());
    return {};
  } else if constexpr (Record<M>) {
    bson_t child;
    if (!bson_append_document_begin(out, key.data(), key_length, &child)) return std::unexpected(Refused());
    Step step = AppendFields(&child, value);
    const bool ended = bson_append_document_end(out, &child);
    if (!step) return step;
    if (!ended) return std::unexpected(Refused());
    return {};
  } else if constexpr (std::is_same_v<M, std::int64_t>) {
    return AppendLeaf(out, key, value, form);
  } else {
    static_assert(Leaf<M>, "a stored field holds text, bool, int32_t, int64_t, double, ObjectId, DateTime, "
                           "nlohmann::json, a record, or an optional or list of these");
    return AppendLeaf(out, key, value);
  }
}

template <Record R>
Step ReadFields(bson_iter_t& iter, R& record) {
  std::size_t next = 0;  // where the key after the last one found is declared
  while (bson_iter_next(&iter)) {
    const std::string_view key(bson_iter_key(&iter), bson_iter_key_len(&iter));
    const std::size_t index = fieldtable::FindKey(kKeysOf<R>, key, next);
    if (index == kKeysOf<R>.size()) continue;
    next = index + 1;
    Step step;
    fieldtable::VisitAt(kTableOf<R>, index, [&](const auto& field) {
      step = Read(iter, record.*(field.member), field.options.int_form());
    });
    if (!step) return Within(key, std::move(step));
  }
  if (iter.err_off != 0) return std::unexpected(Corrupt());
  return {};
}

template <typename M>
Step Read(const bson_iter_t& iter, M& out, IntForm form) {
  if constexpr (fieldtable::IsOptional<M>::value) {
    if (BSON_ITER_HOLDS_NULL(&iter)) {
      out.reset();
      return {};
    }
    typename M::value_type value{};
    if (Step step = Read(iter, value, form); !step) return step;
    out = std::move(value);
    return {};
  } else if constexpr (fieldtable::IsVector<M>::value) {
    if (BSON_ITER_HOLDS_NULL(&iter)) {
      out.clear();
      return {};
    }
    if (!BSON_ITER_HOLDS_ARRAY(&iter)) return std::unexpected(WrongType(iter, "an array"));
    bson_iter_t child;
    if (!bson_iter_recurse(&iter, &child)) return std::unexpected(Corrupt());
    M list;
    while (bson_iter_next(&child)) {
      if (Step step = Read(child, list.emplace_back(), form); !step) {
        return Within(std::string_view(bson_iter_key(&child), bson_iter_key_len(&child)), std::move(step));
      }
    }
    if (child.err_off != 0) return std::unexpected(Corrupt());
    out = std::move(list);
    return {};
  } else if constexpr (Record<M>) {
    M value{};
    if (!BSON_ITER_HOLDS_NULL(&iter)) {
      if (!BSON_ITER_HOLDS_DOCUMENT(&iter)) return std::unexpected(WrongType(iter, "a document"));
      bson_iter_t child;
      if (!bson_iter_recurse(&iter, &child)) return std::unexpected(Corrupt());
      if (Step step = ReadFields(child, value); !step) return step;
    }
    out = std::move(value);
    return {};
  } else {
    static_assert(Leaf<M>, "a stored field holds text, bool, int32_t, int64_t, double, ObjectId, DateTime, "
                           "nlohmann::json, a record, or an optional or list of these");
    return ReadLeaf(iter, out);
  }
}

}  // namespace detail

// The record as a document, fields in declared order.
template <Record R>
Result<Bson> Encode(const R& record) {
  Bson doc = NewBson();
  if (detail::Step step = detail::AppendFields(doc.get(), record); !step) {
    return Fail(detail::EncodeError(step.error()));
  }
  return doc;
}

// Every record as a document, or the first encoder error: encoding needs no
// store, so a list can be encoded ahead of its insert.
template <Record R>
Result<std::vector<Bson>> EncodeAll(const std::vector<R>& records) {
  std::vector<Bson> documents;
  documents.reserve(records.size());
  for (const R& record : records) {
    Result<Bson> doc = Encode(record);
    if (!doc) return Fail(doc.error());
    documents.push_back(std::move(*doc));
  }
  return documents;
}

// A fresh record read from a stored document.
template <Record R>
Result<R> Decode(const bson_t& doc) {
  bson_iter_t iter;
  if (!bson_iter_init(&iter, &doc)) return Fail(detail::DecodeError(detail::Corrupt()));
  R record{};
  if (detail::Step step = detail::ReadFields(iter, record); !step) return Fail(detail::DecodeError(step.error()));
  return record;
}

}  // namespace document
