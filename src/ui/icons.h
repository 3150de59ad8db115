#pragma once

// Tovalin's own pictures: the application icon, the two row marks of the file list and the
// small green square beside the file in hand.

#include <QIcon>
#include <QImage>
#include <QPixmap>

// The application icon, a green rounded badge lettered HD, drawn at `size` x `size` pixels.
QImage PaintAppIcon(int size);

// The application icon at the sizes a desktop asks for (16, 32 and 48 pixels).
QIcon AppIcon();

QPixmap TickImage();      // a check box with a green tick: the row is converted
QPixmap EmptyBoxImage();  // an empty check box: the row is left alone
QPixmap GreenSquareImage();
