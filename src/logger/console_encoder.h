#pragma once

// The readable line format of the logger, used in development mode.

#include "logger/entry.h"

namespace logger {

// The readable development form: time, upper-case level (in its terminal
// colour when `coloured`), full caller path, message and, if there are any,
// the fields as one JSON object, separated by tabs.
class ConsoleEncoder : public Encoder {
 public:
  explicit ConsoleEncoder(bool coloured) : coloured_(coloured) {}
  std::string Encode(const Entry& entry) const override;

 private:
  bool coloured_;
};

}  // namespace logger
