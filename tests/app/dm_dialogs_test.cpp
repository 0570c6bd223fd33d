/*
 * Exercises document search, profile reading and the windows built on them against simulated
 * libraries filled in the first fixture's constructor. The fixtures build on one another: the
 * first calls the queries directly through a session, the second adds a QApplication and helpers
 * for widgets and modal windows, the third a loaded main window. A test that needs more library
 * data adds it before Start, and one that inspects the executed statements clears their log after
 * Start. Several tests also check that the session's current library is unchanged afterwards,
 * because searches and profile reads can visit other libraries.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "app/dm_dialog_queries.h"
#include "app/dm_search_window.h"
#include "app/profile_window.h"
#include "app/stockade_app.h"
#include "app/stockade_window.h"
#include "loaded_window.h"
#include "session/session_harness.h"
#include "session/text_util.h"
#include "test_application.h"

namespace stockade {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Two libraries; LIB1 is current. LIB1's documents: 101 and 103 of client C100 (whose name holds
// a quote), 102 of client C200, 104 without links.
class DmDialogsTest : public testing::Test {
 protected:
  // Documents 101 and 102 differ in author, client and matter, so a filter on the wrong column
  // gives a different list. JSMITH is author of 102 and 103 but only typist of 101. Trustee 9999
  // of document 101 matches no person or group, which gives the profile tests an unknown trustee.
  DmDialogsTest() {
    h.fx.AddLibrary("LIB1")
        .Group(20, "ADMINS", 255)
        .Person(1001, "ADMIN", 20)
        .Person(1002, "JSMITH", 20, "Jane Smith")
        .Person(1003, "POBRIEN", 20, "Pat O'Brien")
        .Client(3001, "C100", "O'Brien Family Trust")
        .Client(3002, "C200", "Acme")
        .Matter(4001, "C100-01", 3001, "Estate")
        .Matter(4002, "C200-01", 3002, "Merger")
        .Profile({.SystemId = 5001,
                  .DocNumber = 101,
                  .Author = 1003,
                  .Typist = 1002,
                  .Matter = 4001,
                  .Client = 3001,
                  .DefaultRights = 1,
                  .DocName = "Will of Mr O'Brien"})
        .Profile({.SystemId = 5002,
                  .DocNumber = 102,
                  .Author = 1002,
                  .Matter = 4002,
                  .Client = 3002,
                  .DocName = "Merger agreement"})
        .Profile({.SystemId = 5003,
                  .DocNumber = 103,
                  .Author = 1002,
                  .Matter = 4001,
                  .Client = 3001,
                  .DocName = "Estate letter"})
        .Profile({.SystemId = 5004, .DocNumber = 104, .DocName = "Memo"})
        .Security(5001, 1003, 255)
        .Security(5001, 20, 16711680)
        .Security(5001, 9999, 45);
    h.fx.AddLibrary("LIB2")
        .Group(20, "ADMINS", 255)
        .Person(1001, "ADMIN", 20)
        .Profile({.SystemId = 6001, .DocNumber = 201, .Author = 1001, .DocName = "Merger notes"});
  }

  // Library data is added before this call, as the tests with bulk rows and the Oracle library do.
  Session& Start() { return h.StartFusion(); }

  // Gives entries such as LIB1:102 in the order of the outcome, so comparing the lists checks the
  // sorting as well as the matches.
  static std::vector<std::string> Found(const DocumentSearchOutcome& outcome) {
    std::vector<std::string> found;
    for (const FoundDocument& doc : outcome.Documents) {
      found.push_back(doc.Library + ":" + std::to_string(doc.DocNumber));
    }
    return found;
  }

  testsupport::SessionHarness h;
};

struct SearchCase {
  const char* Name;
  DocumentSearchCriteria Criteria;
  std::vector<std::string> Expected;
};

TEST_F(DmDialogsTest, SearchMatchesEachFieldInAnyCaseAndEveryFilledFieldMustMatch) {
  // Lists are expected highest number first. In author_and_client the filters narrow each other:
  // jsmith alone gives 103 and 102, c100 alone 103 and 101, and together only 103 is left.
  // Document 104 has no author, client or matter but must appear when nothing is typed, so a
  // missing link may not drop a row.
  const SearchCase cases[] = {
      {"number", {.DocNumber = "102"}, {"LIB1:102"}},
      {"number_with_blanks", {.DocNumber = " 103 "}, {"LIB1:103"}},
      {"name_part_lower_case", {.Name = "merger"}, {"LIB1:102"}},
      {"name_with_quote", {.Name = "o'brien"}, {"LIB1:101"}},
      {"quote_cannot_end_the_literal", {.Name = "x' OR 'A'='A"}, {}},
      {"author_user_id", {.Author = "jsmith"}, {"LIB1:103", "LIB1:102"}},
      {"author_full_name_with_quote", {.Author = "Pat O'B"}, {"LIB1:101"}},
      {"client_code", {.Client = "c100"}, {"LIB1:103", "LIB1:101"}},
      {"client_name", {.Client = "ACME"}, {"LIB1:102"}},
      {"matter_name", {.Matter = "estate"}, {"LIB1:103", "LIB1:101"}},
      {"matter_code", {.Matter = "C200-01"}, {"LIB1:102"}},
      {"author_and_client", {.Author = "jsmith", .Client = "c100"}, {"LIB1:103"}},
      {"nothing_typed_lists_all", {}, {"LIB1:104", "LIB1:103", "LIB1:102", "LIB1:101"}},
      {"no_match", {.Name = "zzz"}, {}},
  };
  Session& s = Start();
  DocumentSearch search(s);
  for (const SearchCase& c : cases) {
    const DocumentSearchOutcome outcome = search.Search({"LIB1"}, c.Criteria);
    EXPECT_EQ(Found(outcome), c.Expected) << c.Name;
    EXPECT_THAT(outcome.Errors, IsEmpty()) << c.Name;
  }
}

TEST_F(DmDialogsTest, SearchShowsNamesAndQuotesTypedText) {
  Session& s = Start();
  // Starting the session may run statements of its own; emptying the log here lets the count of
  // one below stand for the search alone.
  h.factory->Executed.clear();
  const DocumentSearchOutcome outcome = DocumentSearch(s).Search({"LIB1"}, {.Name = "o'brien"});
  ASSERT_EQ(outcome.Documents.size(), 1u);
  const FoundDocument& doc = outcome.Documents.front();
  EXPECT_EQ(doc.DocName, "Will of Mr O'Brien");
  EXPECT_EQ(doc.Author, "POBRIEN - Pat O'Brien");
  EXPECT_EQ(doc.Client, "C100 - O'Brien Family Trust");
  EXPECT_EQ(doc.Matter, "C100-01 - Estate");
  EXPECT_EQ(doc.LastEdited, "2024-01-01 09:00:00.000");
  ASSERT_EQ(h.factory->Executed.size(), 1u);
  // The typed o'brien is put in upper case for the caseless match and its quote is doubled, so it
  // stays inside the literal.
  EXPECT_THAT(h.factory->Executed.front(), testing::HasSubstr("LIKE '%O''BRIEN%'"));
}

TEST_F(DmDialogsTest, DocumentNumberThatIsNoWholeNumberIsRefusedWithoutAQuery) {
  Session& s = Start();
  h.factory->Executed.clear();
  // The last entry is all digits but lies above 2147483647, the largest signed 32-bit number, so
  // digits alone are not enough.
  for (const char* typed : {"12a", "1.5", "-3", "0x10", "99999999999"}) {
    const DocumentSearchCriteria criteria{.DocNumber = typed};
    EXPECT_EQ(DocumentSearch::CheckCriteria(criteria),
              "The document number must be a whole number.")
        << typed;
    // Search refuses the same input itself, so a caller that skips CheckCriteria still sends no
    // statement.
    EXPECT_THAT(Found(DocumentSearch(s).Search({"LIB1"}, criteria)), IsEmpty()) << typed;
  }
  EXPECT_THAT(h.factory->Executed, IsEmpty());
}

TEST_F(DmDialogsTest, SearchOfOtherLibrariesLeavesTheCurrentLibraryCurrent) {
  Session& s = Start();
  DocumentSearch search(s);
  EXPECT_THAT(search.Libraries(), ElementsAre("LIB1", "LIB2"));

  EXPECT_THAT(Found(search.Search({"LIB1", "LIB2"}, {.Name = "merger"})),
              ElementsAre("LIB1:102", "LIB2:201"));
  EXPECT_EQ(s.CurrentLibraryName(), "LIB1");
  EXPECT_EQ(s.Window.LabelLibraryName, "LIB1");

  // A library that can't be opened adds an error, and the search goes on with the next one.
  const DocumentSearchOutcome unknown = search.Search({"NOSUCH", "LIB2"}, {});
  EXPECT_THAT(Found(unknown), ElementsAre("LIB2:201"));
  EXPECT_THAT(unknown.Errors, ElementsAre("Library NOSUCH could not be opened"));
  EXPECT_EQ(s.CurrentLibraryName(), "LIB1");
}

TEST_F(DmDialogsTest, RejectedSearchIsReportedAndLongListsAreCut) {
  // The recursion counts from 1 to 510, giving documents 7001 to 7510, more than one search
  // returns for a library.
  h.fx.Library("LIB2").Exec(
      "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 510) "
      "INSERT INTO DOCSADM.PROFILE (SYSTEM_ID, DOCNUMBER, DOCNAME) "
      "SELECT 7000 + I, 7000 + I, 'Bulk ' || I FROM N");
  Session& s = Start();
  DocumentSearch search(s);

  const DocumentSearchOutcome bulk = search.Search({"LIB2"}, {.Name = "bulk"});
  ASSERT_EQ(bulk.Documents.size(),
            static_cast<std::size_t>(DocumentSearch::kMaxDocumentsPerLibrary));
  // The highest number survives, so rows are sorted before the list is cut.
  EXPECT_EQ(bulk.Documents.front().DocNumber, 7510);
  EXPECT_THAT(bulk.Truncated, ElementsAre("LIB2"));

  // Set only after the first search. It fails statements that hold PROFILE P with code 208 and
  // lets the others through, so the message speaks of searching the library, not of opening it.
  h.factory->RejectWhen = [](const std::string& statement) -> std::optional<std::int32_t> {
    if (statement.find("PROFILE P") != std::string::npos) return 208;
    return std::nullopt;
  };
  const DocumentSearchOutcome rejected = search.Search({"LIB1"}, {});
  EXPECT_THAT(rejected.Documents, IsEmpty());
  EXPECT_THAT(rejected.Errors, ElementsAre("Library LIB1 could not be searched"));
}

TEST_F(DmDialogsTest, OracleSearchLimitsTheSortedRows) {
  // Oracle numbers rows before it sorts them, so the limit must stand outside the sorted inner
  // select. A limit of 500 becomes 501: the extra row can tell a cut list from one that is exactly
  // full.
  const std::string sql =
      PlainStatementText(DocumentSearch::BuildStatement({.Client = "a'b"}, true, 500));
  EXPECT_THAT(sql, testing::StartsWith("SELECT * FROM (SELECT P.DOCNUMBER,"));
  EXPECT_THAT(sql, testing::EndsWith("ORDER BY P.DOCNUMBER DESC) WHERE ROWNUM <= 501"));
  EXPECT_THAT(sql, testing::HasSubstr("UPPER(C.CLIENT_NAME) LIKE '%A''B%'"));
  EXPECT_THAT(sql, testing::Not(testing::HasSubstr("TOP")));
}

// A typed document name is a value: the Oracle forms the gateway makes of the statement leave it
// as typed.
TEST_F(DmDialogsTest, OracleSearchSendsATypedNameAsWritten) {
  h.fx.AddLibrary(dmsim::LibraryConfig{.Name = "ORA", .EngineCode = 2})
      .Group(20, "ADMINS", 255)
      .Person(1001, "ADMIN", 20);
  Session& s = Start();
  h.factory->Executed.clear();

  DocumentSearch(s).Search({"ORA"}, {.Name = "merger <> draft"});

  EXPECT_THAT(h.factory->Executed,
              testing::Contains(testing::AllOf(
                  testing::HasSubstr("WHERE (UPPER(P.DOCNAME) LIKE '%MERGER <> DRAFT%')"),
                  testing::HasSubstr("ROWNUM <= 501"))));
  EXPECT_EQ(s.CurrentLibraryName(), "LIB1");
}

TEST_F(DmDialogsTest, ProfileHoldsFieldsDefaultRightsAndTrustees) {
  Session& s = Start();
  // Moves off LIB1 on purpose, so ReadProfile has to visit another library and come back.
  ASSERT_TRUE(s.ConnectLibrary("LIB2"));
  const ProfileDetails details = ReadProfile(s, "LIB1", 101);
  EXPECT_EQ(s.CurrentLibraryName(), "LIB2");
  ASSERT_TRUE(details.Found) << details.Error;
  EXPECT_EQ(details.Error, "");
  auto field = [&](const std::string& caption) {
    for (const ProfileField& f : details.Fields) {
      if (f.Caption == caption) return f.Value;
    }
    // A marker rather than an empty text, so an absent caption can't pass for an empty field.
    return std::string("(missing)");
  };
  EXPECT_EQ(field("Document Number"), "101");
  EXPECT_EQ(field("Document Name"), "Will of Mr O'Brien");
  EXPECT_EQ(field("Author"), "POBRIEN - Pat O'Brien");
  EXPECT_EQ(field("Typist"), "JSMITH - Jane Smith");
  EXPECT_EQ(field("Client"), "C100 - O'Brien Family Trust");
  EXPECT_EQ(field("Matter"), "C100-01 - Estate");
  EXPECT_EQ(details.DefaultRights, "1");
  std::vector<std::string> trustees;
  for (const ProfileTrustee& t : details.Trustees) {
    trustees.push_back(t.Name + "|" + t.Kind + "|" + std::to_string(t.Rights));
  }
  // The trustee without a person or group is shown by its number behind a #. Its rights of 45 have
  // no wording, so DescribeRights gives an empty text for them below.
  EXPECT_THAT(trustees,
              ElementsAre("ADMINS|Group|16711680", "POBRIEN|Person|255", "#9999|Unknown|45"));
  EXPECT_EQ(DescribeRights(255), "Full access");
  EXPECT_EQ(DescribeRights(16711680), "Denied");
  EXPECT_EQ(DescribeRights(45), "");
}

TEST_F(DmDialogsTest, MissingProfileOrLibraryIsToldNotShown) {
  Session& s = Start();
  const ProfileDetails missing = ReadProfile(s, "LIB1", 999);
  EXPECT_FALSE(missing.Found);
  EXPECT_EQ(missing.Error, "Document 999 does not exist in library LIB1");
  const ProfileDetails no_library = ReadProfile(s, "NOSUCH", 101);
  EXPECT_FALSE(no_library.Found);
  EXPECT_EQ(no_library.Error, "Library NOSUCH could not be opened");
  EXPECT_EQ(s.CurrentLibraryName(), "LIB1");
}

// The windows, on the same libraries.
class DmWindowsTest : public DmDialogsTest {
 protected:
  // Finds widgets by object name, so renaming one in a window breaks these tests. It is static so
  // that the captureless lambdas given to OnModal can call it.
  template <typename T>
  static T* Child(QWidget* window, const char* name) {
    T* child = window->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  // Runs the check on the modal window the next event loop shows, then leaves it.
  static void OnModal(std::function<void(QWidget*)> check) {
    // Queue this before the call that opens the window, since that call returns only once the
    // window closes; the zero timer fires inside its event loop. The check is copied into the
    // timer because the parameter is gone by then.
    QTimer::singleShot(0, [check] {
      QWidget* modal = QApplication::activeModalWidget();
      ASSERT_NE(modal, nullptr);
      check(modal);
      // A window the check left open is closed here; otherwise the waiting call would not return
      // and the test would hang.
      if (modal->isVisible()) static_cast<QDialog*>(modal)->reject();
    });
  }

  // Widgets need a QApplication first. As a member of this base it is ready before the derived
  // fixture builds its main window.
  QApplication& qt_app = App();
};

TEST_F(DmWindowsTest, SearchWindowFindsAndReturnsSeveralChosenDocuments) {
  Session& s = Start();
  DmSearchWindow window(s, "Select documents to add to Stockade queue:");
  window.show();
  EXPECT_EQ(Child<QLabel>(&window, "LabelPrompt")->text(),
            "Select documents to add to Stockade queue:");
  auto* combo = Child<QComboBox>(&window, "ComboLibrary");
  ASSERT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->itemText(0), "All libraries");
  EXPECT_EQ(combo->currentText(), "LIB1");
  auto* ok = Child<QPushButton>(&window, "ButtonOK");
  EXPECT_FALSE(ok->isEnabled());

  Child<QLineEdit>(&window, "TextClient")->setText("c100");
  Child<QPushButton>(&window, "ButtonSearch")->click();
  auto* list = Child<QTreeWidget>(&window, "ListResults");
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(0)->text(1), "103");
  EXPECT_EQ(list->topLevelItem(1)->text(2), "Will of Mr O'Brien");
  EXPECT_EQ(Child<QLabel>(&window, "LabelStatus")->text(), "2 documents found.");
  // Results alone are not a choice; OK waits for a selected row.
  EXPECT_FALSE(ok->isEnabled());

  list->selectAll();
  EXPECT_TRUE(ok->isEnabled());
  ok->click();
  EXPECT_EQ(window.result(), QDialog::Accepted);
  const auto chosen = window.ChosenDocuments();
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(chosen[0].Library, "LIB1");
  EXPECT_EQ(chosen[0].DocNumber, 103);
  EXPECT_EQ(chosen[1].DocNumber, 101);
}

TEST_F(DmWindowsTest, SearchWindowTellsABadNumberAndSearchesAllLibraries) {
  Session& s = Start();
  DmSearchWindow window(s, "");
  // The window is not shown in this test, so isVisible would be false for any label; isHidden
  // tells that this one was hidden explicitly.
  EXPECT_TRUE(Child<QLabel>(&window, "LabelPrompt")->isHidden());
  Child<QLineEdit>(&window, "TextDocNumber")->setText("12a");
  Child<QPushButton>(&window, "ButtonSearch")->click();
  EXPECT_EQ(Child<QLabel>(&window, "LabelStatus")->text(),
            "The document number must be a whole number.");

  Child<QLineEdit>(&window, "TextDocNumber")->clear();
  Child<QComboBox>(&window, "ComboLibrary")->setCurrentIndex(0);
  Child<QLineEdit>(&window, "TextDocName")->setText("MERGER");
  Child<QPushButton>(&window, "ButtonSearch")->click();
  auto* list = Child<QTreeWidget>(&window, "ListResults");
  ASSERT_EQ(list->topLevelItemCount(), 2);
  // Document 201 of LIB2 stands above 102 of LIB1, although DocumentSearch returns LIB1's
  // documents first when asked for LIB1 and then LIB2: the window does not group its rows in that
  // order.
  EXPECT_EQ(list->topLevelItem(0)->text(0), "LIB2");
  EXPECT_EQ(list->topLevelItem(1)->text(0), "LIB1");
  EXPECT_EQ(s.CurrentLibraryName(), "LIB1");
}

TEST_F(DmWindowsTest, ProfileWindowShowsFieldsAndTrustees) {
  Session& s = Start();
  ProfileWindow window(s, "LIB1", 101);
  EXPECT_EQ(window.windowTitle(), "Profile of document 101 in LIB1");
  EXPECT_EQ(Child<QLineEdit>(&window, "TextDefaultRights")->text(),
            "1 (secured: only its trustees)");
  std::vector<std::string> values;
  for (QLineEdit* box : window.findChildren<QLineEdit*>()) {
    EXPECT_TRUE(box->isReadOnly());
    values.push_back(box->text().toStdString());
  }
  EXPECT_THAT(values, testing::Contains("Will of Mr O'Brien"));
  auto* trustees = Child<QTreeWidget>(&window, "ListTrustees");
  ASSERT_EQ(trustees->topLevelItemCount(), 3);
  // The rows are in text order, where # comes before letters, so #9999 leads here although
  // ReadProfile returns it last.
  EXPECT_EQ(trustees->topLevelItem(0)->text(0), "#9999");
  EXPECT_EQ(trustees->topLevelItem(1)->text(0), "ADMINS");
  EXPECT_EQ(trustees->topLevelItem(1)->text(3), "Denied");
  EXPECT_EQ(trustees->topLevelItem(2)->text(1), "Person");
  EXPECT_EQ(trustees->topLevelItem(2)->text(2), "255");

  ProfileWindow missing(s, "LIB1", 999);
  EXPECT_EQ(Child<QLabel>(&missing, "LabelError")->text(),
            "Document 999 does not exist in library LIB1");
  // Calls findChild directly, as Child would fail the test on the null expected here.
  EXPECT_EQ(missing.findChild<QTreeWidget*>("ListTrustees"), nullptr);
}

// The main window answers the ui port's DM dialogs with these windows.
class MainWindowDialogsTest : public DmWindowsTest {
 protected:
  // Declared first because the two references below bind to its members, and members are
  // initialised in this order.
  LoadedWindow loaded{h};
  StockadeWindow& window = loaded.window;
  std::unique_ptr<StockadeApp>& app = loaded.app;
};

TEST_F(MainWindowDialogsTest, SearchOkReturnsTheChosenDocumentsAndCancelReturnsNone) {
  OnModal([](QWidget* modal) {
    ASSERT_NE(qobject_cast<DmSearchWindow*>(modal), nullptr);
    Child<QLineEdit>(modal, "TextAuthor")->setText("jsmith");
    Child<QPushButton>(modal, "ButtonSearch")->click();
    Child<QTreeWidget>(modal, "ListResults")->selectAll();
    Child<QPushButton>(modal, "ButtonOK")->click();
  });
  const auto chosen = window.SearchDocuments("Select documents to add to Stockade queue:");
  ASSERT_TRUE(chosen.has_value());
  ASSERT_EQ(chosen->size(), 2u);
  EXPECT_EQ((*chosen)[0].DocNumber, 103);
  EXPECT_EQ((*chosen)[1].DocNumber, 102);

  // Rows are selected before Cancel, so the empty result comes from the button and not from a
  // missing selection.
  OnModal([](QWidget* modal) {
    Child<QPushButton>(modal, "ButtonSearch")->click();
    Child<QTreeWidget>(modal, "ListResults")->selectAll();
    Child<QPushButton>(modal, "ButtonCancel")->click();
  });
  EXPECT_FALSE(window.SearchDocuments("prompt").has_value());
}

TEST_F(MainWindowDialogsTest, DisplayProfileShowsTheProfileWindowUntilClosed) {
  // Set only inside the modal check, so it stays false if no window opens.
  bool shown = false;
  OnModal([&](QWidget* modal) {
    auto* profile = qobject_cast<ProfileWindow*>(modal);
    ASSERT_NE(profile, nullptr);
    shown = profile->Details().Found;
    Child<QPushButton>(modal, "ButtonClose")->click();
  });
  window.DisplayProfile("LIB1", 102);
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace stockade
