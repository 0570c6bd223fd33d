/*
 * Stands in for the main window in tests: each call from the logic lands in a public field that
 * the test reads afterwards. Simple setters keep the latest value, while visibility, lock, Go
 * focus and splash calls also add a line to one shared event list, so a test can check their order
 * across methods. Geometry reads back what MoveTo and SetNormalSize stored, so code that asks for
 * the place after moving the window sees its own change.
 */
#pragma once

#include <string>
#include <vector>

#include "app/main_window_view.h"

namespace apptest {

// A main window that records what the logic asks of it.
class FakeView : public stockade::MainWindowView {
 public:
  void SetCaption(const std::string& caption) override { Caption = caption; }
  void SetMainVisible(bool visible) override {
    Visible = visible;
    Events.push_back(visible ? "show" : "hide");
  }
  void SetMainEnabled(bool enabled) override { Enabled = enabled; }
  void FocusGoButton() override { Events.push_back("focus Go"); }
  void ShowOptions() override { ++OptionsShown; }
  void ApplyLockState(bool locked) override {
    AppliedLock = locked;
    Events.push_back(locked ? "lock" : "unlock");
  }
  void SetLogFileToolTip(const std::string& name) override { LogFileToolTip = name; }
  void SetAdminEnabled(bool enabled) override { AdminEnabled = enabled; }
  void SetGoEnabled(bool enabled) override { GoEnabled = enabled; }
  stockade::TwipsRect Geometry() const override { return Place; }
  stockade::TwipsRect Screen() const override { return ScreenRect; }
  std::vector<stockade::TwipsRect> Screens() const override { return {ScreenRect}; }
  void MoveTo(int left, int top) override {
    Place.Left = left;
    Place.Top = top;
  }
  void SetNormalSize(int width, int height) override {
    Place.Width = width;
    Place.Height = height;
  }
  void ShowSplash(const stockade::SplashTexts& texts) override {
    Splash = texts;
    SplashOpen = true;
    Events.push_back("splash");
  }
  void SetSplashStatus(const std::string& text) override {
    // A status that comes before the splash opens or after it closes is dropped, so SplashStatuses
    // holds just the texts a user could have seen.
    if (!SplashOpen) return;
    Splash.Status = text;
    SplashStatuses.push_back(text);
  }
  void CloseSplash() override {
    // Closing a splash that is not open leaves no event, so a second close in a row adds nothing
    // to Events.
    if (SplashOpen) Events.push_back("close splash");
    SplashOpen = false;
  }
  void ShowAbout(const stockade::SplashTexts& texts) override { AboutShown.push_back(texts); }

  std::string Caption;
  bool Visible = false;
  bool Enabled = true;
  bool AdminEnabled = true;
  bool GoEnabled = true;
  bool AppliedLock = false;
  int OptionsShown = 0;
  std::string LogFileToolTip;
  // In twips, 15 to a pixel at 96 dpi: the screen below, 28800 by 16200, is 1920 by 1080 pixels.
  stockade::TwipsRect Place{0, 0, 4830, 6000};
  stockade::TwipsRect ScreenRect{0, 0, 28800, 16200};
  stockade::SplashTexts Splash;
  bool SplashOpen = false;
  std::vector<std::string> SplashStatuses;
  std::vector<stockade::SplashTexts> AboutShown;
  std::vector<std::string> Events;
};

}  // namespace apptest
