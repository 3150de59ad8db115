#pragma once

// Names in the order a file manager lists them: "clip2" before "clip10", "a" before "B".

#include <QString>
#include <QStringList>
#include <QStringView>

// Paths in that order of their file names.
QStringList InNameOrder(QStringList paths);
// Below, equal to or above 0 as `a` comes before, with or after `b` in that order.
int CompareNames(QStringView a, QStringView b);
