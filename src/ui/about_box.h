#pragma once

// "About Tovalin": the maker's web address and an OK button.

#include <QDialog>

class AboutBox : public QDialog {
  Q_OBJECT

 public:
  AboutBox();
};

// Shows the box as a modal dialog with no owner and returns when it is closed.
void ShowAboutBox();
