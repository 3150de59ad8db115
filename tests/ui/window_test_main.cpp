// The window tests' main: one application for the whole run, on Qt's off-screen platform
// unless the environment names another.

#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>

#include "ui/media_facts.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no window system, and must not fail on one being absent.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  UseUtf8FileNames();
  return RUN_ALL_TESTS();
}
