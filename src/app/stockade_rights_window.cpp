/*
 * Builds a modal dialog around an OverrideSettings object, which holds the column list, the stored
 * choice and the saving. The constructor creates the controls first and then fills them from the
 * loaded settings. OK hands the chosen column and the check box state to Save, while every other
 * way out goes through reject. Both ways run Form_Unload, and m_unloaded keeps the settings from
 * being unloaded twice.
 */
#include "app/stockade_rights_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/error.h"
#include "session/session.h"

namespace stockade {

namespace {
QString Q(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

// The Build methods set the control pointers, so they must run before the tab order, the
// connections and ShowLoadedSettings, which all use them.
StockadeRights::StockadeRights(Session& session, QWidget* parent)
    : QDialog(parent), m_settings(session) {
  setObjectName("StockadeRights");
  setWindowTitle("Stockade Override Settings");
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuildBypassFrame());
  layout->addWidget(BuildStatusFrame());
  layout->addLayout(BuildButtons());
  layout->addStretch(1);
  // Wide enough for the caption to read in full in the title bar.
  setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) + 140);

  setTabOrder(m_combo, m_include);
  setTabOrder(m_include, m_ok);
  setTabOrder(m_ok, m_cancel);

  connect(m_ok, &QPushButton::clicked, this, [this] { ButtonOK_Click(); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { ButtonCancel_Click(); });

  ShowLoadedSettings();
}

QWidget* StockadeRights::BuildBypassFrame() {
  auto* bypass = new QGroupBox("Bypass Column", this);
  bypass->setObjectName("FrameBypass");
  auto* bypass_layout = new QVBoxLayout(bypass);
  m_combo = new QComboBox(bypass);
  m_combo->setObjectName("ComboBypass");
  m_combo->setToolTip("Select a profile checkbox column to use for bypassing Stockade security");
  m_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // Keeps room for 24 characters even when the list is empty or its columns have short names.
  m_combo->setMinimumContentsLength(24);
  bypass_layout->addWidget(m_combo);
  m_include = new QCheckBox("Set to &Include", bypass);
  m_include->setObjectName("CheckBypassInclude");
  m_include->setToolTip(
      "Check this box to Include the above column; otherwise it will be used as a Bypass column");
  bypass_layout->addWidget(m_include);
  return bypass;
}

QWidget* StockadeRights::BuildStatusFrame() {
  auto* status = new QGroupBox("Status:", this);
  status->setObjectName("FrameStatus");
  auto* status_layout = new QVBoxLayout(status);
  m_status = new QLabel(status);
  m_status->setObjectName("LabelStatus");
  m_status->setWordWrap(true);
  status_layout->addWidget(m_status);
  return status;
}

QLayout* StockadeRights::BuildButtons() {
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  m_ok = new QPushButton("&OK", this);
  m_ok->setObjectName("ButtonOK");
  m_ok->setToolTip("Press the OK button to save these settings");
  m_ok->setDefault(true);
  m_ok->setAutoDefault(true);
  m_cancel = new QPushButton("&Cancel", this);
  m_cancel->setObjectName("ButtonCancel");
  m_cancel->setToolTip("Press the Cancel button to ignore these settings");
  // Without auto-default, Cancel does not become the default by taking the focus: Enter there
  // still presses OK while OK is the default.
  m_cancel->setAutoDefault(false);
  buttons->addWidget(m_ok);
  buttons->addWidget(m_cancel);
  return buttons;
}

void StockadeRights::ShowLoadedSettings() {
  m_settings.Form_Load();
  for (const std::string& column : m_settings.Columns()) m_combo->addItem(Q(column));
  // The list is not editable, so a stored name that matches no entry changes nothing and the first
  // column stays selected.
  m_combo->setCurrentText(Q(m_settings.Selected()));
  m_include->setChecked(m_settings.Include());
  // Without TARN_SETTINGS here, OK would only delete every other library's definition.
  m_ok->setEnabled(m_settings.CanSave());
  // Enter then closes the window through Cancel, as OK is disabled.
  if (!m_settings.CanSave()) m_cancel->setDefault(true);
  m_combo->setFocus();
}

void StockadeRights::ButtonOK_Click() {
  // The second test stops another save once the settings are unloaded.
  if (!m_settings.CanSave() || m_unloaded) return;
  m_settings.Save(m_combo->currentText().toStdString(), m_include->isChecked(),
                  [this](const std::string& text) { m_status->setText(Q(text)); });
  // accept does not pass through reject, so the settings are unloaded here.
  Form_Unload();
  accept();
}

void StockadeRights::ButtonCancel_Click() { reject(); }

void StockadeRights::reject() {
  Form_Unload();
  QDialog::reject();
}

void StockadeRights::Form_Unload() {
  if (m_unloaded) return;
  m_unloaded = true;
  m_settings.Form_Unload();
}

void ShowStockadeRights(Session& session, QWidget* parent) {
  // The constructor already loads the settings, so a PlatformError there means the window never
  // appears; other exception types pass on to the caller.
  try {
    StockadeRights window(session, parent);
    window.exec();
  } catch (const platform::PlatformError&) {
  }
}

}  // namespace stockade
