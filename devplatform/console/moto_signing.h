#pragma once

// moto does not check a signature over the request line as sent: its server
// (werkzeug) rebuilds the URL from the decoded path and query in IRI form
// before the check, so a request forwarded to moto must be signed over that
// form. These give it for a path and a query as they are sent to moto.

#include <string>
#include <string_view>

namespace devconsole {

// Only control bytes, the space, DEL, "?" and "#" stay percent-encoded;
// everything else, UTF-8 included, appears as itself.
std::string MotoCanonicalPath(std::string_view raw_path);

// Every pair decoded except bytes moto keeps encoded in a query (control
// bytes, space, "%", DEL, "&", "=", "+", "#"); pairs sorted, "key=value".
// The result is the canonical query part of the canonical request, which
// moto's signature check computes without further encoding.
std::string MotoCanonicalQuery(std::string_view sent_query);

}  // namespace devconsole
