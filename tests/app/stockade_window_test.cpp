#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include "app/stockade_window.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "app_tests";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

TEST(StockadeWindow, CaptionCarriesTheTradeMarkSignInUtf8) {
  App();
  stockade::StockadeWindow window;
  EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Stockade\xE2\x84\xA2 for rUDEZ"));
  auto* status = window.findChild<QLabel*>("LabelStatus");
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->text(), "Waiting for user input");
}

}  // namespace
