#pragma once

// One text as the value of a YAML block-mapping line ("key: value"), written
// so that every YAML 1.1 and 1.2 reader reads back that very text.

#include <string>
#include <string_view>

namespace kiosk_v2 {

// The text plain when a reader takes its plain form for text; otherwise in
// double quotes with escapes. Quoted are: the empty text; what a YAML 1.1 or
// 1.2 reader resolves to a null, a boolean, a number or a time ("~", "no",
// "25", "0x1F", "1:30", ".5", "2025-12-31"); and what cannot stand plain: a
// leading indicator character, a leading or trailing blank, ": ", " #", a
// trailing ":", a quote character, and any character that is not printable
// (line breaks and tabs included), which is escaped.
//
// Text that is not valid UTF-8 cannot be written as YAML at all; each stray
// byte is escaped as the code point of its value.
std::string YamlScalar(std::string_view text);

}  // namespace kiosk_v2
