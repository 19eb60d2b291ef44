#pragma once

// Peak memory checked as a process limit, never by timing or sampling: the
// code under test runs in a forked child whose address space may grow only
// by a given number of bytes beyond what it holds at the fork. Going past it
// makes an allocation fail, which ends the child with std::bad_alloc's abort.

#include <cstddef>
#include <functional>

namespace testsupport {

struct LimitedRun {
  // The child's exit status, or -1 when it was ended by a signal (an
  // allocation beyond the limit aborts it).
  int exit_code = -1;
  // False in builds with AddressSanitizer, whose reserved shadow memory rules
  // out an address-space limit: there `body` still runs in a child, unlimited.
  bool limited = false;
};

// Runs `body` in a forked child whose address space may grow by `growth`
// bytes, and returns its outcome; `body`'s result is the exit status. `body`
// must not use gtest assertions.
LimitedRun RunWithMemoryGrowthLimit(std::size_t growth, const std::function<int()>& body);

}  // namespace testsupport
