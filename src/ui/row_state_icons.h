#pragma once

// The mark in front of a row's state: the desktop's icon theme names it, so that the list
// looks like the desktop's other lists, and a small picture of our own stands in where the
// theme has none.

#include <QIcon>
#include <string_view>

#include "batch/conversion_queue.h"

// The icon theme's standard name for a row in `state`.
std::string_view StateIconName(RowState state);

QIcon StateIcon(RowState state);

// The stand-in drawn by Tovalin itself, at `size` x `size` pixels.
QPixmap PaintStateMark(RowState state, int size);
