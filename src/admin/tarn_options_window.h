#pragma once

#include <QDialog>
#include <array>

#include "admin/tarn_options.h"

class QComboBox;
class QLabel;
class QStatusBar;

namespace stockade {

// The DM settings viewer `TarnOptions`: "Library:" with the libraries, "Property Value:" with the
// parameters, the value box below them, the Close button, and a status bar with the primary
// library, the user ID and the primary group.
class TarnOptionsWindow : public QDialog {
  Q_OBJECT

 public:
  // The logic outlives the window.
  TarnOptionsWindow(TarnOptions& logic, QWidget* parent);

  // Loads the viewer and shows it modally until it is closed.
  void Open();

  TarnOptions& Logic() { return m_logic; }

  // Every way of closing (Close, Esc, the close box) makes the opening library current again.
  void done(int result) override;

 private:
  QWidget* BuildPropertiesFrame();
  QWidget* BuildButtonsFrame();
  QStatusBar* BuildStatusBar();
  void ShowState();

  TarnOptions& m_logic;
  QComboBox* m_libraries = nullptr;
  QComboBox* m_properties = nullptr;
  QLabel* m_value = nullptr;
  std::array<QLabel*, 3> m_panels{};
  bool m_showing = false;
};

}  // namespace stockade
