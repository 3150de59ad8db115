#pragma once

// "About Tovalin": the program's name and version, its licence, the maker's web address and
// an OK button.

#include <QDialog>

// "Tovalin 1.1.0".
QString ProgramNameAndVersion();

class AboutBox : public QDialog {
  Q_OBJECT

 public:
  AboutBox();
};

// Shows the box as a modal dialog with no owner and returns when it is closed.
void ShowAboutBox();
