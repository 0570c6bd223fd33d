#pragma once

#include <QDialog>
#include <vector>

#include "app/dm_dialog_queries.h"
#include "platform/ui/ui_port.h"

class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace stockade {

class Session;

// The DM document search dialog: the user searches the session's libraries by document number,
// name, author, client or matter, picks one or more of the documents found and confirms with OK.
// The search itself is DocumentSearch's.
class DmSearchWindow : public QDialog {
  Q_OBJECT

 public:
  DmSearchWindow(Session& session, const std::string& prompt, QWidget* parent = nullptr);

  // The documents selected in the list, top to bottom.
  std::vector<platform::ui::ChosenDocument> ChosenDocuments() const;

  // Runs the search with what the fields hold (the Search button).
  void RunSearch();

 private:
  QGroupBox* BuildCriteria();
  QTreeWidget* BuildResultsList();
  QDialogButtonBox* BuildButtons();
  void UpdateOk();
  // Every column as wide as its caption and its values.
  void FitColumns();

  DocumentSearch m_search;
  QLabel* m_prompt = nullptr;
  QComboBox* m_library = nullptr;
  QLineEdit* m_doc_number = nullptr;
  QLineEdit* m_name = nullptr;
  QLineEdit* m_author = nullptr;
  QLineEdit* m_client = nullptr;
  QLineEdit* m_matter = nullptr;
  QPushButton* m_search_button = nullptr;
  QTreeWidget* m_results = nullptr;
  QLabel* m_status = nullptr;
  QDialogButtonBox* m_buttons = nullptr;
};

}  // namespace stockade
