#pragma once

// The media libraries' messages about a conversion, kept for the row being converted so that
// the row can show them later. Standard error gets them only at the level the program asked
// for (av_log_set_level), as before.

#include <string>

// Takes the libraries' messages for the rest of the process.
void InstallLibraryLog();

// Starts keeping the messages for a new row; what was kept before is dropped.
void StartRowLog();

// The messages kept since `StartRowLog`, up to a size that no real conversion reaches; keeping
// stops until the next row starts.
std::string TakeRowLog();
