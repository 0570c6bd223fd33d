/*
 * Builds a read-only dialog from a ProfileDetails value. Either constructor fills m_details, one
 * by reading the document through ReadProfile and the other from details the caller has read, and
 * then runs Build. Build lays out the error text, the profile and trustee frames and the Close
 * button from m_details alone. The frame helpers return widgets already owned by the parent passed
 * to them, so nothing here deletes a widget.
 */
#include "app/profile_window.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "session/text_util.h"

namespace stockade {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A read-only text box: the value can be selected and copied, and a long one scrolls.
QLineEdit* ValueBox(const std::string& value, QWidget* parent) {
  auto* box = new QLineEdit(Q(value), parent);
  box->setReadOnly(true);
  // Without this the cursor would stand at the end of the text, and a long value would show its
  // tail instead of its beginning.
  box->setCursorPosition(0);
  return box;
}

// "1 (secured: only its trustees)", or the value alone when it has no common name.
std::string WithMeaning(const std::string& value, const std::string& meaning) {
  // An empty value with a meaning gives the meaning alone, without brackets; with both empty the
  // box stays empty.
  return meaning.empty() ? value : (value.empty() ? meaning : value + " (" + meaning + ")");
}

// The profile fields in two columns of caption and value, so that the trustee list keeps room;
// DEFAULT_RIGHTS comes last, in the right column.
QGroupBox* ProfileFrame(const ProfileDetails& details, QWidget* parent) {
  auto* fields = new QGroupBox("Profile", parent);
  fields->setObjectName("FrameProfile");
  auto* grid = new QGridLayout(fields);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  // The fields and DEFAULT_RIGHTS share the rows, the odd one going left: 8 fields make 9 entries,
  // left_rows is (8 + 2) / 2 = 5, so indexes 0 to 4 go left and 5 to 8 right.
  const int left_rows = static_cast<int>(details.Fields.size() + 2) / 2;
  auto place = [&](const std::string& caption, QLineEdit* box, int index) {
    // Captions take grid columns 0 and 2, the boxes the stretched columns 1 and 3. With left_rows
    // 5, index 6 lands in row 1 of the right pair.
    const int column = index < left_rows ? 0 : 2;
    const int row = index < left_rows ? index : index - left_rows;
    grid->addWidget(new QLabel(Q(caption) + ":", fields), row, column);
    grid->addWidget(box, row, column + 1);
  };
  int index = 0;
  for (const ProfileField& field : details.Fields) {
    place(field.Caption, ValueBox(field.Value, fields), index++);
  }
  QLineEdit* rights = ValueBox(
      WithMeaning(details.DefaultRights, DescribeDefaultRights(details.DefaultRights)), fields);
  rights->setObjectName("TextDefaultRights");
  place("DEFAULT_RIGHTS", rights, index);
  return fields;
}

// The trustees with their rights, sorted by name.
QGroupBox* TrusteesFrame(const ProfileDetails& details, QWidget* parent) {
  auto* security = new QGroupBox("Trustees", parent);
  security->setObjectName("FrameTrustees");
  auto* security_layout = new QVBoxLayout(security);
  auto* trustees = new QTreeWidget(security);
  trustees->setObjectName("ListTrustees");
  trustees->setRootIsDecorated(false);
  trustees->setSortingEnabled(true);
  trustees->setHeaderLabels({"Trustee", "Type", "Rights", "Meaning"});
  trustees->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  trustees->header()->setStretchLastSection(true);
  for (const ProfileTrustee& trustee : details.Trustees) {
    auto* item = new QTreeWidgetItem(trustees);
    item->setText(0, Q(trustee.Name));
    item->setText(1, Q(trustee.Kind));
    // Stored as a number, not as text, so that sorting by this column puts 9 before 10.
    item->setData(2, Qt::DisplayRole, trustee.Rights);
    item->setText(3, Q(DescribeRights(trustee.Rights)));
  }
  trustees->sortByColumn(0, Qt::AscendingOrder);
  if (details.Trustees.empty()) {
    auto* none = new QLabel("The document has no trustees.", security);
    none->setObjectName("LabelNoTrustees");
    security_layout->addWidget(none);
  }
  security_layout->addWidget(trustees);
  return security;
}

}  // namespace

ProfileWindow::ProfileWindow(Session& session, const std::string& library, std::int32_t doc_number,
                             QWidget* parent)
    : QDialog(parent), m_details(ReadProfile(session, library, doc_number)) {
  Build();
}

// Keeps its own copy, so the caller's details need not outlive the dialog.
ProfileWindow::ProfileWindow(const ProfileDetails& details, QWidget* parent)
    : QDialog(parent), m_details(details) {
  Build();
}

void ProfileWindow::Build() {
  setObjectName("DMProfile");
  setWindowTitle(
      QString("Profile of document %1 in %2").arg(m_details.DocNumber).arg(Q(m_details.Library)));
  auto* layout = new QVBoxLayout(this);

  // Error and Found are tested separately: a document that was found may still carry an error,
  // which then stands above its frames.
  if (!m_details.Error.empty()) {
    auto* error = new QLabel(Q(m_details.Error), this);
    error->setObjectName("LabelError");
    error->setWordWrap(true);
    layout->addWidget(error);
  }

  if (m_details.Found) {
    layout->addWidget(ProfileFrame(m_details, this));
    layout->addWidget(TrusteesFrame(m_details, this), 1);
  }

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->setObjectName("Buttons");
  buttons->button(QDialogButtonBox::Close)->setObjectName("ButtonClose");
  // Close has the reject role, so the button box reports it as rejected; accepted is not emitted
  // for it.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(m_details.Found ? 820 : 480, m_details.Found ? 560 : 120);
}

}  // namespace stockade
