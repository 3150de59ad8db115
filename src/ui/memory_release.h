#pragma once

// A batch's decoders, encoders and scalers run on many threads, and glibc gives each thread
// an arena of its own. Full-size pictures are megabytes each: glibc's adaptive thresholds soon
// take them from the arenas rather than from mappings of their own, and what they leave free
// at the top of a thread's arena stays with the process, where malloc_trim does not reach. A
// window left open after a few batches would hold a hundred megabytes and more it no longer
// uses.

// Fixes the thresholds: blocks of a megabyte or more get mappings of their own, returned when
// freed, and an arena gives back what is free at its top beyond a megabyte. Call once at start,
// before the batch's threads run.
void LimitHeldMemory();

// Hands the freed memory of every arena back to the system. Takes milliseconds; call it when
// nothing is running that would soon want the memory again, such as a batch's end.
void ReturnFreedMemory();
