// The one main of the activity tests: a Qt event loop on the test thread for the connection,
// the receive dispatcher and the GUI-thread handlers.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
