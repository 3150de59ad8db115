#pragma once

// A batch's encoders start a thread or more per core, and on a machine of few cores they would
// crowd out the window's thread, which then answers late though it waits for nothing. Lowered
// here, the batch's thread and every thread it starts afterwards take the cores the window
// leaves; a batch alone on the machine runs as fast as before.

// Lowers the calling thread's scheduling priority (its nice value) for good.
void LowerThisThreadsPriority();
