// The one main of the views tests: the stand-in tests need a Qt event loop on the test thread
// (socket notifiers, web requests that pump events while they wait).
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
