#pragma once

// Several rows of the list made into one ("Join into One"): their shots follow each other in
// one result, in the order they were shot, the row standing for them all.

#include <optional>
#include <vector>

#include "batch/conversion_queue.h"

// The one row: the earliest shot's (rows without a date follow the dated ones in the order
// given), titled "NAME and N more", its length and size those of all the shots together.
// None for fewer than two rows, or when one of them cannot be converted.
std::optional<QueueRow> JoinedRow(std::vector<QueueRow> rows);
