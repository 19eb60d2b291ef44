#include "errors/error.h"

namespace errors {

Error::Error(std::string message, Kind kind)
    : node_(std::make_shared<const Node>(Node{std::move(message), kind, nullptr})) {}

Error Error::WithCause(std::string message, const Error& cause, Kind kind) {
  return Error(std::make_shared<const Node>(
      Node{std::move(message), kind, std::make_shared<const Error>(cause)}));
}

Error Wrap(std::string_view context, const Error& cause) {
  std::string message;
  message.reserve(context.size() + 2 + cause.message().size());
  message.append(context).append(": ").append(cause.message());
  return Error::WithCause(std::move(message), cause);
}

bool Is(const Error& err, const Error& target) {
  for (const Error* e = &err; e != nullptr; e = e->cause()) {
    if (e->SameAs(target)) return true;
  }
  return false;
}

bool HasKind(const Error& err, Kind kind) {
  for (const Error* e = &err; e != nullptr; e = e->cause()) {
    if (e->kind() == kind) return true;
  }
  return false;
}

}  // namespace errors
