#pragma once

// A double as Go's encoding/json writes it: the shortest digits that read back
// as the same double, in plain decimal form for magnitudes from 1e-6 up to
// 1e21 and in exponent form otherwise ("1e+21", "1.5e-7").

#include <string>

namespace backuprecord {

std::string GoJsonNumber(double value);

}  // namespace backuprecord
