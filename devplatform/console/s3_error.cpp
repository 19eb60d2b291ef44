/*
 * Turns an S3Error into the XML document S3 clients expect and puts it on an HTTP response.
 * RespondWithS3Error sets the status and takes the body from S3ErrorXml, which builds it out of
 * escaped elements.
 */
#include "s3_error.h"

#include <httplib.h>

namespace devconsole {
namespace {

// Works in one pass over the input, so the ampersands it writes are not escaped again: "a<b&c"
// becomes "a&lt;b&amp;c".
std::string XmlEscape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Only the value is escaped. The name goes in as it is, so names in S3Error::details must be valid
// XML element names.
std::string Element(const std::string& name, const std::string& value) {
  std::string element;
  element.append("<").append(name).append(">").append(XmlEscape(value));
  return element.append("</").append(name).append(">");
}

}  // namespace

std::string S3ErrorXml(const S3Error& error, const std::string& resource) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error>" +
                    Element("Code", error.code) + Element("Message", error.message);
  // Details keep their order and stand between Message and Resource.
  for (const auto& [name, value] : error.details) xml += Element(name, value);
  return xml + Element("Resource", resource) + "</Error>";
}

void RespondWithS3Error(httplib::Response& response, const S3Error& error,
                        const std::string& resource) {
  response.status = error.status;
  response.set_content(S3ErrorXml(error, resource), "application/xml");
}

}  // namespace devconsole
