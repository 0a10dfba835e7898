// The one main of the session tests: they need a Qt event loop on the test thread (socket
// notifiers, nested loops while waiting).
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
