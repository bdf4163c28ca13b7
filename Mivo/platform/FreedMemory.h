#pragma once
// Memory the allocator keeps after large frees, given back to the system. glibc's malloc keeps freed blocks inside
// its heaps for later allocations and returns to the system only a free end of a heap, so a burst of short-lived
// records freed at once (the search refresh's sources of a large library: some 30 MB at 10,000 meetings) stays
// resident for the life of the process unless it is given back.
//
// Thread rule: any thread; it holds the allocator's locks while it walks the heaps (milliseconds), so it belongs on
// a worker, after the burst is freed.
namespace FreedMemory {
// Gives the pages of every free block back to the system (they are mapped again when next used).
void giveBack();
} // namespace FreedMemory
