#pragma once

// An exception that reached the edge of a thread or of the program, as an
// error value. Exceptions do not cross modules here (error.h), so the ones
// that get this far are the system's (memory or threads exhausted) or a fault
// of the program's own. The error never carries the exception's own text: a
// library's (a parser's, a driver's) may quote its input.

#include "errors/error.h"

namespace errors {

// An allocation failed: the host's memory, or the address space a limit
// (ulimit -v) allows, is used up.
inline const Error ErrOutOfMemory("out of memory");
// The system refused a resource it was asked for (a thread, most often);
// the error names the reason it gave, wrapping this.
inline const Error ErrResourceRefused("the system refused a resource");
// Anything else: a fault of the program's own.
inline const Error ErrUnexpectedException("an unexpected internal failure");

// The exception being handled, as one of the errors above. Called inside a
// catch block. Never throws: when even the error's text cannot be allocated,
// it is ErrOutOfMemory, made before any run began.
Error CaughtException() noexcept;

}  // namespace errors
