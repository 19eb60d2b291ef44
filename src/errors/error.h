#pragma once

// Errors are values. An Error carries the full message a person reads and,
// optionally, the cause it wraps, so callers can still recognise a named
// failure (a sentinel) or a kind of failure anywhere down the chain.

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace errors {

// Kinds that callers branch on. Most errors have no particular kind.
// kAlreadyExists marks a record refused because the target holds it already.
enum class Kind { kNone, kNotFound, kAlreadyExists };

class Error {
 public:
  // A fresh error with its own identity; define sentinels this way, once.
  explicit Error(std::string message, Kind kind = Kind::kNone);

  const std::string& message() const { return node_->message; }
  Kind kind() const { return node_->kind; }
  // The wrapped cause, or nullptr at the end of the chain.
  const Error* cause() const { return node_->cause ? &*node_->cause : nullptr; }

  // An error whose full message is `message` and which wraps `cause`, like
  // Go's fmt.Errorf with %w placed anywhere in the format.
  static Error WithCause(std::string message, const Error& cause, Kind kind = Kind::kNone);

  // Same error (same identity), so sentinels compare by identity, never by text.
  bool SameAs(const Error& other) const { return node_ == other.node_; }

 private:
  struct Node {
    std::string message;
    Kind kind;
    std::shared_ptr<const Error> cause;
  };
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

// "context: <cause message>", the cause stays reachable.
Error Wrap(std::string_view context, const Error& cause);

// True when `target` (by identity) is `err` or any cause down its chain.
bool Is(const Error& err, const Error& target);

// True when `err` or any cause down its chain is of `kind`.
bool HasKind(const Error& err, Kind kind);

inline bool IsNotFound(const Error& err) { return HasKind(err, Kind::kNotFound); }
inline bool IsAlreadyExists(const Error& err) { return HasKind(err, Kind::kAlreadyExists); }

}  // namespace errors

// A value or the error that stands in its place. It cannot be dropped
// unlooked-at: a call whose result is ignored on purpose says so with
// `(void)`. (std::expected itself carries no [[nodiscard]] in the standard
// library this builds with, so the attribute sits on this thin class, which
// adds nothing else.)
template <typename T>
class [[nodiscard]] Result : public std::expected<T, errors::Error> {
 public:
  using std::expected<T, errors::Error>::expected;
  Result() = default;
  // From any std::expected of the same kinds (a library's, or one returned
  // by a monadic call such as transform).
  Result(std::expected<T, errors::Error> other) : std::expected<T, errors::Error>(std::move(other)) {}
};
using Status = Result<void>;

// The failing value of a Result or Status: `return Fail(err);`
inline std::unexpected<errors::Error> Fail(errors::Error err) {
  return std::unexpected<errors::Error>(std::move(err));
}
inline std::unexpected<errors::Error> Fail(std::string message) {
  return std::unexpected<errors::Error>(errors::Error(std::move(message)));
}
// Wraps the cause with a context: `return FailWrap("import regcode", r.error());`
inline std::unexpected<errors::Error> FailWrap(std::string_view context, const errors::Error& cause) {
  return std::unexpected<errors::Error>(errors::Wrap(context, cause));
}
