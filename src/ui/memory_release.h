#pragma once

// A batch's decoders, encoders and scalers run on many threads, and glibc gives each thread
// an arena of its own; what they free stays with the process, counted as its memory, until
// the arenas are trimmed. A window left open after a few batches would hold hundreds of
// megabytes it no longer uses.

// Hands the freed memory of every arena back to the system. Takes milliseconds; call it when
// nothing is running that would soon want the memory again, such as a batch's end.
void ReturnFreedMemory();
