#pragma once

// A URL as log lines and error texts show it: the password of its user
// information masked. Every URL that can reach a message passes through here,
// whether it parses or not, since a malformed URL is exactly the one an error
// quotes.

#include <string>
#include <string_view>

namespace urlutil {

// "scheme://user:password@host/path" becomes "scheme://user:xxxxx@host/path";
// the user name stays, as does a URL without a password. The user information
// is taken to run up to the last "@" before any "?" or "#", so a password
// holding an unescaped "/" is masked whole too. A text with no "//" is read
// from its start as an authority ("user:password@host").
std::string Redacted(std::string_view url);

}  // namespace urlutil
