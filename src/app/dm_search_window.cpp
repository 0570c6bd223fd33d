/*
 * Lets the user search the session's libraries and pick documents from the matches. Criteria go
 * from the fields through DocumentSearch, which runs on the calling thread, into a tree list; that
 * list is then the sole store of the results, and ChosenDocuments reads the selection back from
 * it. The constructor's build order matters: BuildButtons uses the search button that
 * BuildCriteria creates, and UpdateOk needs both the list and the buttons. OK is enabled only
 * while a row is selected.
 */
#include "app/dm_search_window.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "session/text_util.h"

namespace stockade {

namespace {

// The session's texts are taken as UTF-8, which is what fromStdString expects and toStdString
// gives back.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The library combo's first entry searches every library of the session.
const char* const kAllLibraries = "All libraries";

// Must match the order of the header labels in BuildResultsList, as both are column positions in
// the list.
enum Column { kLibrary, kDocNumber, kDocName, kAuthor, kClient, kMatter, kLastEdited };

// Restores the pointer however the search ends.
struct BusyPointer {
  // Qt keeps override cursors on a stack, so each one set needs exactly one restore; the
  // destructor supplies it even when the search throws.
  BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyPointer() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

DmSearchWindow::DmSearchWindow(Session& session, const std::string& prompt, QWidget* parent)
    : QDialog(parent), m_search(session) {
  setObjectName("DMSearchForm");
  setWindowTitle("Document Search");

  auto* layout = new QVBoxLayout(this);
  m_prompt = new QLabel(Q(prompt), this);
  m_prompt->setObjectName("LabelPrompt");
  m_prompt->setWordWrap(true);
  // Without a prompt the label is hidden, so it takes no space above the criteria.
  m_prompt->setVisible(!prompt.empty());
  layout->addWidget(m_prompt);
  layout->addWidget(BuildCriteria());
  // The stretch of 1 gives the list the extra height when the window grows.
  layout->addWidget(BuildResultsList(), 1);

  m_status = new QLabel(this);
  m_status->setObjectName("LabelStatus");
  m_status->setWordWrap(true);
  layout->addWidget(m_status);
  layout->addWidget(BuildButtons());

  // Nothing is selected yet, so this starts the window with OK disabled.
  UpdateOk();
  FitColumns();
  resize(900, 620);
  m_doc_number->setFocus();
}

// The criteria in two columns of caption and field, so that the list keeps most of the height.
QGroupBox* DmSearchWindow::BuildCriteria() {
  auto* criteria = new QGroupBox("Search for", this);
  criteria->setObjectName("FrameCriteria");
  auto* grid = new QGridLayout(criteria);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  // Maps a caption and field pair to two grid columns: pair 0 uses 0 and 1, pair 1 uses 2 and 3.
  // The fields thus land in the two columns that stretch. The buddy link makes the caption's
  // access key move the focus to the field.
  auto place = [&](QWidget* field, const char* caption, int row, int column) {
    auto* label = new QLabel(caption, criteria);
    label->setBuddy(field);
    grid->addWidget(label, row, column * 2);
    grid->addWidget(field, row, column * 2 + 1);
  };
  auto add_field = [&](const char* name, const char* caption, int row, int column) {
    auto* box = new QLineEdit(criteria);
    box->setObjectName(name);
    place(box, caption, row, column);
    connect(box, &QLineEdit::returnPressed, this, &DmSearchWindow::RunSearch);
    return box;
  };
  m_library = new QComboBox(criteria);
  m_library->setObjectName("ComboLibrary");
  // This entry must stay at index 0, since RunSearch takes that index to mean every library.
  m_library->addItem(kAllLibraries);
  const std::string current = m_search.CurrentLibrary();
  for (const std::string& name : m_search.Libraries()) {
    m_library->addItem(Q(name));
    // Preselects the current library, whatever its letter case. When no name matches, the first
    // entry stays selected and the search covers all libraries.
    if (EqualsNoCase(name, current)) m_library->setCurrentIndex(m_library->count() - 1);
  }
  place(m_library, "&Library:", 0, 0);
  m_doc_number = add_field("TextDocNumber", "Document n&umber:", 0, 1);
  m_name = add_field("TextDocName", "Document &name:", 1, 0);
  m_author = add_field("TextAuthor", "&Author:", 1, 1);
  m_client = add_field("TextClient", "&Client:", 2, 0);
  m_matter = add_field("TextMatter", "&Matter:", 2, 1);

  m_search_button = new QPushButton("&Search", criteria);
  m_search_button->setObjectName("ButtonSearch");
  connect(m_search_button, &QPushButton::clicked, this, &DmSearchWindow::RunSearch);
  grid->addWidget(m_search_button, 3, 3, Qt::AlignRight);
  return criteria;
}

QTreeWidget* DmSearchWindow::BuildResultsList() {
  m_results = new QTreeWidget(this);
  m_results->setObjectName("ListResults");
  m_results->setRootIsDecorated(false);
  // Spares the view from measuring each row, which pays off with up to 500 documents per library.
  m_results->setUniformRowHeights(true);
  m_results->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_results->setSortingEnabled(true);
  m_results->setHeaderLabels(
      {"Library", "Doc #", "Document Name", "Author", "Client", "Matter", "Last Edited"});
  m_results->header()->setStretchLastSection(true);
  // Starts with the highest document number on top, the same order the query uses within a
  // library.
  m_results->sortByColumn(kDocNumber, Qt::DescendingOrder);
  connect(m_results, &QTreeWidget::itemSelectionChanged, this, &DmSearchWindow::UpdateOk);
  // The selection is tested so that a double-click cannot accept the window with nothing chosen,
  // the rule UpdateOk keeps for the OK button.
  connect(m_results, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (!m_results->selectedItems().isEmpty()) accept();
  });
  return m_results;
}

QDialogButtonBox* DmSearchWindow::BuildButtons() {
  m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  m_buttons->setObjectName("Buttons");
  m_buttons->button(QDialogButtonBox::Ok)->setObjectName("ButtonOK");
  m_buttons->button(QDialogButtonBox::Cancel)->setObjectName("ButtonCancel");
  connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Return in a search field searches; OK is pressed by mouse, Space or its access key.
  for (QPushButton* button : m_buttons->findChildren<QPushButton*>()) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  // The button is created by BuildCriteria, which must have run before this.
  m_search_button->setAutoDefault(false);
  return m_buttons;
}

// Runs from the search button and from Return in any text field, and replaces the former results
// completely. Criteria that are refused leave the former list and its selection as they were.
void DmSearchWindow::RunSearch() {
  DocumentSearchCriteria criteria{.DocNumber = m_doc_number->text().toStdString(),
                                  .Name = m_name->text().toStdString(),
                                  .Author = m_author->text().toStdString(),
                                  .Client = m_client->text().toStdString(),
                                  .Matter = m_matter->text().toStdString()};
  // Asked here because Search answers refused criteria with an empty outcome and no reason. The
  // number is the one field that can be refused, so the focus goes there.
  const std::string refused = DocumentSearch::CheckCriteria(criteria);
  if (!refused.empty()) {
    m_status->setText(Q(refused));
    m_doc_number->setFocus();
    return;
  }

  std::vector<std::string> libraries;
  // Covers index 0, the entry for all libraries, and also -1, which Qt gives for a combo without a
  // current entry.
  if (m_library->currentIndex() <= 0) {
    libraries = m_search.Libraries();
  } else {
    libraries.push_back(m_library->currentText().toStdString());
  }

  DocumentSearchOutcome outcome;
  {
    // The inner block ends the busy pointer as soon as the search returns, before the list is
    // filled.
    BusyPointer busy;
    m_status->setText("Searching...");
    outcome = m_search.Search(libraries, criteria);
  }

  // With sorting on, a row could move as its cells are being set, and the list would be sorted
  // again for each one.
  m_results->setSortingEnabled(false);
  m_results->clear();
  for (const FoundDocument& doc : outcome.Documents) {
    // Passing the list as parent appends the row and makes the list its owner; clear() deletes it
    // at the next search.
    auto* item = new QTreeWidgetItem(m_results);
    item->setText(kLibrary, Q(doc.Library));
    // Stored as a number, not as text, so that the column sorts by value: as text, "1000" would
    // come before "999".
    item->setData(kDocNumber, Qt::DisplayRole, doc.DocNumber);
    item->setText(kDocName, Q(doc.DocName));
    item->setText(kAuthor, Q(doc.Author));
    item->setText(kClient, Q(doc.Client));
    item->setText(kMatter, Q(doc.Matter));
    item->setText(kLastEdited, Q(doc.LastEdited));
  }
  // Sorts once, by the column and direction the header shows, so the user's choice of order
  // outlives a new search.
  m_results->setSortingEnabled(true);
  FitColumns();

  QStringList status;
  status << (outcome.Documents.size() == 1
                 ? QString("1 document found.")
                 : QString("%1 documents found.").arg(outcome.Documents.size()));
  for (const std::string& library : outcome.Truncated) {
    // The library name goes in last, so a percent sign in it cannot be taken for a place marker.
    status << QString(
                  "Only the first %1 documents of %2 are listed; narrow the search to see the "
                  "others.")
                  .arg(DocumentSearch::kMaxDocumentsPerLibrary)
                  .arg(Q(library));
  }
  for (const std::string& error : outcome.Errors) status << Q(error) + ".";
  m_status->setText(status.join(' '));
  // Clearing the list drops the selection without a signal to rely on, so OK is brought up to date
  // by hand.
  UpdateOk();
}

// Walks the rows from top to bottom, so the documents come in the order shown on screen and not in
// the order they were clicked.
std::vector<platform::ui::ChosenDocument> DmSearchWindow::ChosenDocuments() const {
  std::vector<platform::ui::ChosenDocument> chosen;
  for (int i = 0; i < m_results->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = m_results->topLevelItem(i);
    if (!item->isSelected()) continue;
    chosen.push_back({.Library = item->text(kLibrary).toStdString(),
                      .DocNumber = item->data(kDocNumber, Qt::DisplayRole).toInt()});
  }
  return chosen;
}

// Fits each column to its present contents, so it has to run again after each filling; the last
// column also takes up the remaining width.
void DmSearchWindow::FitColumns() {
  for (int column = 0; column < m_results->columnCount(); ++column) {
    m_results->resizeColumnToContents(column);
  }
}

// Follows every change of selection and is also called where the list changes without one, at the
// start and after a search.
void DmSearchWindow::UpdateOk() {
  m_buttons->button(QDialogButtonBox::Ok)->setEnabled(!m_results->selectedItems().isEmpty());
}

}  // namespace stockade
