#pragma once

// The little XML the upload needs: reading one element's text out of an S3
// answer (UploadId, Code, Message) and escaping text for the part list of
// CompleteMultipartUpload. S3's answers are flat enough that no parser is
// needed.

#include <optional>
#include <string>
#include <string_view>

namespace awss3 {

// The text of the first <name>...</name> in `xml`, entities decoded.
std::optional<std::string> ElementText(std::string_view xml, std::string_view name);

// `text` with &, <, >, " and ' as entities.
std::string XmlEscape(std::string_view text);

}  // namespace awss3
