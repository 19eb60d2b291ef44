#include "errors/caught.h"

#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

namespace errors {

Error CaughtException() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return ErrOutOfMemory;
  } catch (const std::filesystem::filesystem_error&) {
    // A throwing overload called where an error value was meant: a fault of
    // the program's own, not a resource the system refused.
    return ErrUnexpectedException;
  } catch (const std::system_error& refused) {
    try {
      // The code's own text ("Resource temporarily unavailable"), never
      // what(), which may say more than the system did.
      return Error::WithCause(ErrResourceRefused.message() + ": " + refused.code().message(), ErrResourceRefused);
    } catch (...) {
      return ErrOutOfMemory;
    }
  } catch (...) {
    return ErrUnexpectedException;
  }
}

}  // namespace errors
