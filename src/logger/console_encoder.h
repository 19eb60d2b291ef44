#pragma once

// The readable line format of the logger, used in development mode.

#include "logger/entry.h"

namespace logger {

// The readable development form: time, coloured upper-case level, full
// caller path, message and, if there are any, the fields as one JSON object,
// separated by tabs.
class ConsoleEncoder : public Encoder {
 public:
  std::string Encode(const Entry& entry) const override;
};

}  // namespace logger
