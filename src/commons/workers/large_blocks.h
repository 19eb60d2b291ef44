#pragma once

// glibc's malloc serves a block of more than its mmap threshold (128 KiB to
// start with) with a mapping of its own, returned to the system when freed.
// Each such block freed raises the threshold to its size, though, so that
// after the first few blocks of some MiB (a large record's documents, the
// driver's copy of a command as it is sent, a document read back) the next
// ones come from the heap of the thread that makes them, and stay resident
// there when freed: with several worker threads, several such heaps. Fixing
// the threshold keeps every large block a mapping of its own, so that what
// the program holds resident follows what it holds.
//
// Call once, before the threads start.

namespace workers {

void ReturnLargeBlocksWhenFreed();

}  // namespace workers
