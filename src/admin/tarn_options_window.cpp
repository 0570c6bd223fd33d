/*
 * Shows the settings viewer's logic in a modal dialog. User choices in the two combo boxes go to
 * the logic, which changes its fields and notifies; ShowState then copies those fields back into
 * the widgets. The widgets hold no state of their own that counts, so a refused choice is undone
 * by the next copy. Open loads the logic before the dialog runs, and done unloads it.
 */
#include "admin/tarn_options_window.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "admin/named_widget.h"

namespace stockade {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Rebuilds the entries only when their texts differ, so an ordinary refresh just moves the
// selection. An index of -1 leaves the box with nothing selected.
void Fill(QComboBox* combo, const std::vector<std::string>& entries, int chosen) {
  QStringList texts;
  for (const auto& entry : entries) texts << Q(entry);
  QStringList shown;
  for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
  if (shown != texts) {
    combo->clear();
    combo->addItems(texts);
  }
  combo->setCurrentIndex(chosen);
}

}  // namespace

TarnOptionsWindow::TarnOptionsWindow(TarnOptions& logic, QWidget* parent)
    : QDialog(parent), m_logic(logic) {
  setObjectName("TarnOptions");
  setWindowTitle(TarnOptions::kCaption);
  setModal(true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(BuildPropertiesFrame(), 1);
  layout->addWidget(BuildButtonsFrame());
  layout->addWidget(BuildStatusBar());
  resize(420, 200);

  // The activated signal comes from the user's choice, even of the entry already shown, and not
  // from setCurrentIndex. The m_showing test also keeps a refresh from being taken for a choice.
  connect(m_libraries, &QComboBox::activated, this, [this](int index) {
    if (!m_showing) m_logic.ComboLibList_Click(index);
  });
  connect(m_properties, &QComboBox::activated, this, [this](int index) {
    if (!m_showing) m_logic.ComboPropertyItem_Click(index);
  });
  // Subscribed after the frames are built, because ShowState dereferences their widgets.
  m_logic.Subscribe([this] { ShowState(); });
}

// The library and the parameter to show, over the parameter's value.
QWidget* TarnOptionsWindow::BuildPropertiesFrame() {
  auto* properties = Named<QFrame>("FrameProperties");
  auto* grid = new QGridLayout(properties);
  grid->setContentsMargins(10, 10, 10, 4);
  m_libraries = Named<QComboBox>("ComboLibList");
  m_properties = Named<QComboBox>("ComboPropertyItem");
  // Lets the box grow to its longest parameter name, which adjustSize in Open then takes into
  // account.
  m_properties->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  m_value = Named<QLabel>("LabelPropertyResult");
  m_value->setFrameShape(QFrame::StyledPanel);
  m_value->setFrameShadow(QFrame::Sunken);
  m_value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_value->setWordWrap(true);
  // Keeps room for two lines, so a short or empty value does not collapse the box.
  m_value->setMinimumHeight(m_value->fontMetrics().height() * 2);
  grid->addWidget(Named<QLabel>("LabelLibList", "Library:"), 0, 0);
  grid->addWidget(m_libraries, 0, 1);
  grid->addWidget(Named<QLabel>("LabelPropertyValue", "Property Value:"), 1, 0);
  grid->addWidget(m_properties, 1, 1);
  grid->addWidget(m_value, 2, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(2, 1);
  return properties;
}

// Close, centred.
QWidget* TarnOptionsWindow::BuildButtonsFrame() {
  auto* buttons = Named<QFrame>("FrameButtons");
  auto* buttons_layout = new QHBoxLayout(buttons);
  auto* close = Named<QPushButton>("ButtonExit", "&Close");
  // Without this, a push button in a dialog becomes an auto-default one, and Enter could press
  // Close.
  close->setAutoDefault(false);
  buttons_layout->addStretch(1);
  buttons_layout->addWidget(close);
  buttons_layout->addStretch(1);
  // Goes through reject, which calls done, so the logic is unloaded here as it is for Esc.
  connect(close, &QPushButton::clicked, this, [this] { reject(); });
  return buttons;
}

// The primary library, the user ID and the primary group.
QStatusBar* TarnOptionsWindow::BuildStatusBar() {
  auto* status = Named<QStatusBar>("StatusBarInfo");
  status->setSizeGripEnabled(false);
  for (std::size_t i = 0; i < m_panels.size(); ++i) {
    m_panels[i] = new QLabel;
    // Object names count from 1 while the arrays count from 0: panel 0 is StatusBarInfoPanel1.
    m_panels[i]->setObjectName(QString("StatusBarInfoPanel%1").arg(i + 1));
    m_panels[i]->setToolTip(TarnOptions::kPanelToolTips[i]);
    m_panels[i]->setFrameShape(QFrame::StyledPanel);
    m_panels[i]->setFrameShadow(QFrame::Sunken);
    status->addWidget(m_panels[i], 1);
  }
  return status;
}

void TarnOptionsWindow::Open() {
  // Loading comes first, so that adjustSize measures the filled widgets; the width is then held to
  // at least 420.
  m_logic.Form_Load();
  adjustSize();
  resize(std::max(width(), 420), height());
  exec();
}

void TarnOptionsWindow::done(int result) {
  // Unloaded before the base call closes the dialog and lets exec() in Open return.
  m_logic.Form_Unload();
  QDialog::done(result);
}

void TarnOptionsWindow::ShowState() {
  // Held for the whole copy, so that signals raised by filling the boxes do not reach the logic.
  m_showing = true;
  Fill(m_libraries, m_logic.LibList, m_logic.LibIndex);
  m_libraries->setEnabled(m_logic.LibListEnabled);
  // An empty string removes the tooltip once the list is enabled again.
  m_libraries->setToolTip(m_logic.LibListEnabled ? QString() : TarnOptions::kBusyToolTip);
  Fill(m_properties, m_logic.PropertyItems, m_logic.PropertyIndex);
  m_value->setText(Q(m_logic.PropertyResult));
  for (std::size_t i = 0; i < m_panels.size(); ++i) m_panels[i]->setText(Q(m_logic.Panels[i]));
  m_showing = false;
}

}  // namespace stockade
