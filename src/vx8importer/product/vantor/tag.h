#pragma once

// A key/value label of a platform inventory entry, stored as an embedded
// document.

#include <string>
#include <type_traits>

#include "common/fieldtable/field_table.h"

namespace vantor {

struct Tag {
  std::string Key;
  std::string Value;
};

constexpr auto DocumentFields(std::type_identity<Tag>) {
  using fieldtable::Field;
  return fieldtable::Table("Tag", Field("key", &Tag::Key), Field("value", &Tag::Value));
}

}  // namespace vantor
