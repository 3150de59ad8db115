#pragma once

// SVT-AV1 starts its threads at real-time priority (FIFO 99) whenever it is allowed to: run as
// root, or with CAP_SYS_NICE. Its two hundred threads then starve every other thread of the
// machine, the window's first, for as long as it encodes. Taking that right from the thread
// that opens an encoder makes the library fall back to ordinary threads, which inherit the
// opener's nice value. Capabilities belong to one thread on Linux, so the rest of the program
// keeps them.
void KeepThreadsStartedHereOrdinary();
