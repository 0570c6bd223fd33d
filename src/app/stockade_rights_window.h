#pragma once

// The window "Stockade Override Settings": chooses the PROFILE check-box column that lets
// documents bypass securing, or limits securing to the documents that have it set. Its logic is
// OverrideSettings; this window shows it and hands it the choice.

#include <QDialog>

#include "install/override_settings.h"

class QCheckBox;
class QComboBox;
class QLayout;
class QLabel;
class QPushButton;

namespace stockade {

class Session;

class StockadeRights : public QDialog {
  Q_OBJECT

 public:
  // Loads the list and the stored definition from the current library.
  explicit StockadeRights(Session& session, QWidget* parent = nullptr);

  // Saves the choice into every library that has TARN_SETTINGS and closes the window.
  void ButtonOK_Click();
  // Closes the window without writing anything.
  void ButtonCancel_Click();
  // Cancel, Esc and the close box end here.
  void reject() override;

 private:
  // The parts of the window, each with its controls.
  QWidget* BuildBypassFrame();
  QWidget* BuildStatusFrame();
  QLayout* BuildButtons();
  // Loads the list and the stored definition into the controls.
  void ShowLoadedSettings();
  void Form_Unload();

  OverrideSettings m_settings;
  QLabel* m_status = nullptr;
  QComboBox* m_combo = nullptr;
  QCheckBox* m_include = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
  bool m_unloaded = false;
};

// Set Override Column: shows the window modally; an error while showing it is ignored.
void ShowStockadeRights(Session& session, QWidget* parent);

}  // namespace stockade
