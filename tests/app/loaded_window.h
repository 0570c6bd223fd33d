#pragma once

// The real main window over a harness's session, loaded as the program loads it (the notice
// about changed settings already seen).

#include <memory>

#include "app/stockade_app.h"
#include "app/stockade_window.h"
#include "session/session_harness.h"

namespace stockade {

struct LoadedWindow {
  explicit LoadedWindow(testsupport::SessionHarness& h) {
    h.settings.Values["Stockade for rUDEZ|Messages|Check parameters"] = "1";
    Session& s = h.Start();
    app = std::make_unique<StockadeApp>(s, window, "");
    window.Attach(s, *app);
    app->Form_Load();
  }
  StockadeWindow window;
  std::unique_ptr<StockadeApp> app;
};

}  // namespace stockade
