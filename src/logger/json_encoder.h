#pragma once

// The JSON line format of the logger (the form used unless DEV_MODE is on).

#include "logger/entry.h"

namespace logger {

// One JSON object a line: level, ts, caller, msg, the logger's fixed fields,
// then the call's fields in the order given.
class JsonEncoder : public Encoder {
 public:
  std::string Encode(const Entry& entry) const override;
};

// The JSON text of a value; text that is not UTF-8 is written with U+FFFD in
// place of the broken bytes, so a line is always valid JSON.
std::string JsonText(const nlohmann::ordered_json& value);

}  // namespace logger
