#pragma once

// One text as the value of a YAML block-mapping line ("key: value"), written
// so that every YAML 1.1 and 1.2 reader reads back that very text.

#include <string>
#include <string_view>

namespace kiosk_v2 {

// The text plain when every reader takes its plain form for that text;
// otherwise in double quotes with escapes. Quoted are exactly: the empty
// text; what a YAML 1.1 or 1.2 reader resolves to a null, a boolean, a number
// or a time ("~", "no", "25", "0x1F", "1:30", ".5", "1e3", "2025-12-31"); and
// what cannot stand plain: a leading indicator character ("-", "?" and ":"
// only when a blank or nothing follows), a leading or trailing blank, ": ",
// " #", a trailing ":", and any character that is not printable (line breaks
// and tabs included), which is escaped. So version texts ("10.0.1"), dates
// that are no timestamps ("12/31/2025", "2025-1-5"), "09:30", "it's" and
// "-x" stay plain.
//
// Text that is not valid UTF-8 cannot be written as YAML at all; each stray
// byte is escaped as the code point of its value.
std::string YamlScalar(std::string_view text);

}  // namespace kiosk_v2
