#pragma once

#include <string>
#include <vector>

namespace stockade {

// A window rectangle in twips (1/1440 inch), the unit the stored window position uses.
struct TwipsRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

// The texts of the splash and About window.
struct SplashTexts {
  std::string ProductName;  // the design caption followed by the DM version text
  std::string TarnVersion;  // "Build ", BuildSerial, "-", BuildDate
  std::string Status;
};

// What the start-up, the settings and the shutdown ask of the main window `Stockade` and its
// splash window `TarnSplash`, beyond the status line and message boxes of the ui port. The Qt
// window implements it; tests use a recording fake.
class MainWindowView {
 public:
  virtual ~MainWindowView() = default;

  virtual void SetCaption(const std::string& caption) = 0;
  virtual void SetMainVisible(bool visible) = 0;
  virtual void SetMainEnabled(bool enabled) = 0;
  virtual void FocusGoButton() = 0;

  // The option controls show the session's RunOptions, library list and lock flag again after
  // the logic changed them.
  virtual void ShowOptions() = 0;
  // LabelLocked, the option frames, LibBox and TVPause follow the lock flag.
  virtual void ApplyLockState(bool locked) = 0;
  virtual void SetLogFileToolTip(const std::string& log_file_name) = 0;
  virtual void SetAdminEnabled(bool enabled) = 0;
  virtual void SetGoEnabled(bool enabled) = 0;

  // The main window's place and the screen, in twips.
  virtual TwipsRect Geometry() const = 0;
  virtual TwipsRect Screen() const = 0;
  // The areas of every screen that windows may take, in twips.
  virtual std::vector<TwipsRect> Screens() const = 0;
  virtual void MoveTo(int left, int top) = 0;
  // Makes the window normal (not minimised or maximised) with that size, or larger where its
  // captions need more room.
  virtual void SetNormalSize(int width, int height) = 0;

  // The start-up's splash: shown without blocking; it may be closed by the user at any time,
  // after which these calls do nothing.
  virtual void ShowSplash(const SplashTexts& texts) = 0;
  virtual void SetSplashStatus(const std::string& text) = 0;
  virtual void CloseSplash() = 0;
  // The About window, modal; returns when the user closed it.
  virtual void ShowAbout(const SplashTexts& texts) = 0;
};

}  // namespace stockade
