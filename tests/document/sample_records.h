/*
 * Declares three plain structs and, for each, a constexpr DocumentFields overload that builds its
 * table of stored keys, member pointers and flags. The overloads take std::type_identity of the
 * struct, so a caller picks a table by type without making a record. They stand in the same
 * namespace as the structs, which lets argument-dependent lookup find them from other namespaces.
 * Gadget and Settings hold Tag as a sub-record, with and without std::optional.
 */
#pragma once

// Small records declared the way the product records declare theirs, with one
// field for every encoding that stored documents use.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/document/codec.h"
#include "common/document/date_time.h"
#include "common/document/object_id.h"
#include "common/fieldtable/field_table.h"

namespace sample {

// Gadget's defaulted comparison needs the operator== declared here.
struct Tag {
  std::string Key;
  std::string Value;
  bool operator==(const Tag&) const = default;
};

constexpr auto DocumentFields(std::type_identity<Tag>) {
  using fieldtable::Field;
  return fieldtable::Table("Tag", Field("key", &Tag::Key), Field("value", &Tag::Value));
}

// The defaulted comparison covers every member, so two records are equal when each field,
// sub-record and JSON value is.
struct Gadget {
  std::optional<document::ObjectId> ID;
  std::string Name;
  std::string Note;
  bool Enabled = false;
  std::int64_t Port = 0;
  std::int64_t Seen = 0;
  std::int32_t Code = 0;
  double Ratio = 0;
  document::DateTime Created;
  document::DateTime Applied;
  std::optional<document::ObjectId> GroupID;
  document::ObjectId OwnerID;
  // Messages and Labels share a type and differ in kOmitEmpty in the table; the optional keeps an
  // absent list apart from an empty one.
  std::optional<std::vector<std::string>> Messages;
  std::optional<std::vector<std::string>> Labels;
  std::optional<std::vector<Tag>> Tags;
  Tag Primary;
  std::optional<Tag> Spare;
  std::optional<Tag> Extra;
  nlohmann::json Config;
  nlohmann::json Engine;
  bool operator==(const Gadget&) const = default;
};

// Port and Seen are both std::int64_t, so kInt and kInt64 are what tells their entries apart. Code
// is a std::int32_t and carries no such flag. A new member needs an entry here too, since the
// table lists members by hand.
constexpr auto DocumentFields(std::type_identity<Gadget>) {
  using fieldtable::Field, fieldtable::kInt, fieldtable::kInt64, fieldtable::kOmitEmpty;
  return fieldtable::Table("Gadget",
                           Field("_id", &Gadget::ID, kOmitEmpty),
                           Field("name", &Gadget::Name),
                           Field("note", &Gadget::Note, kOmitEmpty),
                           Field("enabled", &Gadget::Enabled),
                           Field("port", &Gadget::Port, kInt),
                           Field("seen", &Gadget::Seen, kInt64),
                           Field("code", &Gadget::Code),
                           Field("ratio", &Gadget::Ratio),
                           Field("created", &Gadget::Created),
                           Field("applied", &Gadget::Applied, kOmitEmpty),
                           Field("groupId", &Gadget::GroupID),
                           Field("ownerId", &Gadget::OwnerID),
                           Field("messages", &Gadget::Messages),
                           Field("labels", &Gadget::Labels, kOmitEmpty),
                           Field("tags", &Gadget::Tags),
                           Field("primary", &Gadget::Primary),
                           Field("spare", &Gadget::Spare),
                           Field("extra", &Gadget::Extra, kOmitEmpty),
                           Field("config", &Gadget::Config),
                           Field("engine", &Gadget::Engine, kOmitEmpty));
}

// A record whose sub-records are reached by dotted keys.
struct Settings {
  std::optional<document::ObjectId> ID;
  std::string AccountID;
  Tag Primary;
  std::optional<Tag> Spare;
  std::int64_t Level = 0;
  std::optional<std::vector<std::string>> Messages;
};

// Flags combine with |, as for level, which is both kInt and kOmitEmpty. The two sub-records,
// primary and spare, carry no flag.
constexpr auto DocumentFields(std::type_identity<Settings>) {
  using fieldtable::Field, fieldtable::kInt, fieldtable::kOmitEmpty;
  return fieldtable::Table("Settings",
                           Field("_id", &Settings::ID, kOmitEmpty),
                           Field("account_id", &Settings::AccountID, kOmitEmpty),
                           Field("primary", &Settings::Primary),
                           Field("spare", &Settings::Spare),
                           Field("level", &Settings::Level, kInt | kOmitEmpty),
                           Field("messages", &Settings::Messages, kOmitEmpty));
}

}  // namespace sample
