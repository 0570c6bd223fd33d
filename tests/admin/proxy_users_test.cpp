// The proxy users window's logic: the list of TARN_PROXY, the edit panel, saving and deleting.

#include "admin/proxy_users.h"

#include "admin_fixture.h"
#include "session/text_util.h"
#include "support/marked_names.h"

namespace stockade {
namespace {

using platform::ui::kAnswerNo;
using platform::ui::kMbInformation;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr const char* kTable =
    "SELECT PROXY_SOURCE, PROXY_TARGET, ACCESSRIGHTS, PROXY_TYPE FROM "
    "DOCSADM.TARN_PROXY ORDER BY PROXY_SOURCE, PROXY_TARGET";

class ProxyUsersTest : public AdminFixture {
 protected:
  ProxyUsersTest() {
    Lib()
        .Group(30, "PARTNERS")
        .Group(31, "SMITH")
        .Person(2001, "WHITFIELD")
        .Person(2002, "OKAFOR")
        .Person(2003, "O'BRIEN")
        .Person(2004, "AB1")
        .Person(2005, "AB2")
        .Person(2006, "AB")  // listed before "A%1": an unescaped "A%" prefix would find it first
        .Person(2007, "A%1")
        .Person(2010, "SMITH");
  }

  ProxyUsers& Load() {
    if (!m_session) m_session = &Start();
    logic = std::make_unique<ProxyUsers>(*m_session);
    logic->Form_Load();
    return *logic;
  }

  // The list's rows with their keys and tags: "text|target|rights key tag".
  std::vector<std::string> Listed() const {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < logic->List.Count(); ++i) {
      const AdminListRow& row = logic->List.At(i);
      rows.push_back(row.Cell(0) + "|" + row.Cell(1) + "|" + row.Cell(2) + " " + row.Key + " " +
                     row.Tag);
    }
    return rows;
  }

  // Types a name into a box of the panel and leaves it.
  static void Type(ProxyUsers& p, bool source, const std::string& text) {
    source ? p.TextSource_GotFocus() : p.TextTarget_GotFocus();
    (source ? p.Source : p.Target).Text = text;
    source ? p.TextSource_LostFocus() : p.TextTarget_LostFocus();
  }

  // A source or target of a relationship: the option chosen (0 user, 1 group) and the name typed.
  struct Party {
    int Kind;
    std::string Name;
  };

  // A new relationship typed and saved with a template.
  void AddRelationship(ProxyUsers& p, const Party& source, const Party& target,
                       std::size_t rights) {
    p.MNProxyAdd_Click();
    p.OptionSource_Click(source.Kind);
    p.OptionTarget_Click(target.Kind);
    Type(p, true, source.Name);
    Type(p, false, target.Name);
    p.RightsIndex = rights;
    p.ButtonSave_Click();
  }

  std::unique_ptr<ProxyUsers> logic;

 private:
  Session* m_session = nullptr;
};

TEST(ProxyStatements, ListStatementInItsSqlServerAndOracleForms) {
  const std::string columns =
      "SELECT PS.USER_ID, GS.GROUP_ID, PT.USER_ID, GT.GROUP_ID, WP.PROXY_SOURCE, WP.PROXY_TARGET, "
      "WP.ACCESSRIGHTS FROM [OWNER].TARN_PROXY WP";
  const std::string sql_server =
      columns +
      " LEFT OUTER JOIN [OWNER].PEOPLE PS ON PS.SYSTEM_ID = WP.PROXY_SOURCE LEFT OUTER JOIN "
      "[OWNER].GROUPS GS ON GS.SYSTEM_ID = WP.PROXY_SOURCE LEFT OUTER JOIN [OWNER].PEOPLE PT ON "
      "PT.SYSTEM_ID = WP.PROXY_TARGET LEFT OUTER JOIN [OWNER].GROUPS GT ON GT.SYSTEM_ID = "
      "WP.PROXY_TARGET WHERE WP.PROXY_TYPE = 1 ORDER BY PS.USER_ID, GS.GROUP_ID";
  const std::string oracle =
      columns +
      ", [OWNER].PEOPLE PS, [OWNER].GROUPS GS, [OWNER].PEOPLE PT, [OWNER].GROUPS GT WHERE "
      "PS.SYSTEM_ID (+) = WP.PROXY_SOURCE AND PT.SYSTEM_ID (+) = WP.PROXY_TARGET AND "
      "GS.SYSTEM_ID (+) = WP.PROXY_SOURCE AND GT.SYSTEM_ID (+) = WP.PROXY_TARGET AND "
      "WP.PROXY_TYPE = 1 ORDER BY PS.USER_ID, GS.GROUP_ID";
  for (std::int32_t engine : {0, 1, 6}) {
    EXPECT_EQ(ProxyUsers::ListStatement(engine, " =* "), sql_server) << engine;
  }
  for (std::int32_t engine : {2, 5}) {
    EXPECT_EQ(ProxyUsers::ListStatement(engine, " (+) = "), oracle) << engine;
  }
}

TEST(ProxyStatements, TypedNamesAreQuotedAndTheirWildcardsEscaped) {
  const struct {
    std::int32_t Kind;
    std::string Text;
    std::int32_t Engine;
    std::string Exact;
    std::string Prefix;
  } cases[] = {
      {0, "O'BRIEN", 1, "SELECT SYSTEM_ID, USER_ID FROM [OWNER].PEOPLE WHERE USER_ID = 'O''BRIEN'",
       "SELECT SYSTEM_ID, USER_ID FROM [OWNER].PEOPLE WHERE USER_ID LIKE 'O''BRIEN%' ESCAPE '!'"},
      {1, "A%_!", 1, "SELECT SYSTEM_ID, GROUP_ID FROM [OWNER].GROUPS WHERE GROUP_ID = 'A%_!'",
       "SELECT SYSTEM_ID, GROUP_ID FROM [OWNER].GROUPS WHERE GROUP_ID LIKE 'A!%!_!!%' ESCAPE '!'"},
      // "[" opens a character class on SQL Server and Sybase only; Oracle refuses it escaped.
      {0, "[X", 6, "SELECT SYSTEM_ID, USER_ID FROM [OWNER].PEOPLE WHERE USER_ID = '[X'",
       "SELECT SYSTEM_ID, USER_ID FROM [OWNER].PEOPLE WHERE USER_ID LIKE '![X%' ESCAPE '!'"},
      {0, "[X_", 2, "SELECT SYSTEM_ID, USER_ID FROM [OWNER].PEOPLE WHERE USER_ID = '[X_'",
       "SELECT SYSTEM_ID, USER_ID FROM [OWNER].PEOPLE WHERE USER_ID LIKE '[X!_%' ESCAPE '!'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlainStatementText(ProxyUsers::ExactNameStatement(c.Kind, c.Text)), c.Exact);
    EXPECT_EQ(PlainStatementText(ProxyUsers::PrefixNameStatement(c.Kind, c.Text, c.Engine)),
              c.Prefix);
  }
}

TEST(ProxyStatements, TheSevenRightsTemplates) {
  EXPECT_THAT(
      ProxyUsers::RightsTemplate(),
      ElementsAre("0 - No Access", "1 - View Profile", "45 - Read Only", "63 - Normal Access",
                  "127 - All but Control Access", "255 - Full Access", "999 - Match Source"));
  std::vector<std::int32_t> values;
  for (const auto& entry : ProxyUsers::RightsTemplate())
    values.push_back(ProxyUsers::TemplateValue(entry));
  EXPECT_THAT(values, ElementsAre(0, 1, 45, 63, 127, 255, 999));
}

TEST_F(ProxyUsersTest, ListsOnlyRelationshipsWhoseSourceAndTargetResolve) {
  Lib().Person(40, "DUAL").Group(40, "DUALGROUP");
  Lib()
      .Proxy(2001, 2002, 63)
      .Proxy(30, 2001, 999)       // a group source
      .Proxy(40, 31, 45)          // an id in PEOPLE and in GROUPS: the user; a group target
      .Proxy(9999, 2002, 45)      // the source is gone
      .Proxy(2001, 8888, 45)      // the target is gone
      .Proxy(2002, 2001, 45, 2);  // no proxy relationship
  ProxyUsers& p = Load();
  // Group sources (no user name) come first, as the engine orders NULL.
  EXPECT_THAT(Listed(), ElementsAre("PARTNERS|WHITFIELD|999 30:2001 1:0", "DUAL|SMITH|45 40:31 0:1",
                                    "WHITFIELD|OKAFOR|63 2001:2002 0:0"));
  EXPECT_THAT(h.factory->Executed,
              Contains(HasSubstr("FROM DOCSADM.TARN_PROXY WP LEFT OUTER JOIN DOCSADM.PEOPLE PS")));
  // Hidden relationships stay in the table.
  EXPECT_EQ(Lib().Scalar("SELECT COUNT(*) FROM DOCSADM.TARN_PROXY"), "6");
  // The first row is current and shown, locked, with its template.
  EXPECT_EQ(p.EditRowIndex(), 1);
  EXPECT_EQ(p.Source.Text, "PARTNERS");
  EXPECT_EQ(p.Source.Tag, "30");
  EXPECT_EQ(p.Source.Kind, 1);
  EXPECT_EQ(p.Target.Tag, "2001");
  EXPECT_EQ(p.RightsIndex, 6u);
  EXPECT_FALSE(p.FramesEnabled);
  EXPECT_EQ(p.InfoCaption, "1/2");
}

TEST_F(ProxyUsersTest, AnOracleLibraryIsAskedInItsOwnForm) {
  dmsim::LibraryConfig oracle;
  oracle.Name = "ORA";
  oracle.EngineCode = 2;
  h.fx.AddLibrary(oracle).Group(20, "ADMINS", 255).Person(1001, "ADMIN", 20);
  Session& s = Start();
  ASSERT_TRUE(s.ConnectLibrary("ORA"));
  ProxyUsers p(s);
  p.Form_Load();
  EXPECT_THAT(h.factory->Executed,
              Contains(HasSubstr("FROM DOCSADM.TARN_PROXY WP, DOCSADM.PEOPLE PS, DOCSADM.GROUPS "
                                 "GS, DOCSADM.PEOPLE PT, DOCSADM.GROUPS GT WHERE PS.SYSTEM_ID (+) "
                                 "= WP.PROXY_SOURCE AND")));
  EXPECT_TRUE(p.List.Empty());
}

TEST_F(ProxyUsersTest, DuplicatePairsShowTheFirstRowAndWarn) {
  Lib().Proxy(2001, 2002, 63).Proxy(2001, 2002, 255);
  h.Mark();
  ProxyUsers& p = Load();
  EXPECT_THAT(Listed(), ElementsAre("WHITFIELD|OKAFOR|63 2001:2002 0:0"));
  // Stamped as every warning is: "Warning:  (time) more than one ...".
  EXPECT_THAT(h.LinesSinceMark(),
              Contains(AllOf(testing::StartsWith("Warning:"),
                             HasSubstr("more than one TARN_PROXY row for source 2001 and target "
                                       "2002 - the first is shown"))));
  // A save replaces every row of the pair with the one saved.
  p.RightsIndex = 2;
  p.ButtonSave_Click();
  EXPECT_THAT(Lib().Query(kTable), ElementsAre("2001|2002|45|1"));
  EXPECT_THAT(Listed(), ElementsAre("WHITFIELD|OKAFOR|45 2001:2002 0:0"));
}

// Add, replace and delete, for a person and for a group relationship.
TEST_F(ProxyUsersTest, AddReplaceAndDeleteAPersonAndAGroupProxy) {
  const struct {
    int SourceKind;
    std::string Source;
    int TargetKind;
    std::string Target;
    std::string Row;
    std::string Stored;
  } cases[] = {
      {0, "whit", 0, "okafor", "WHITFIELD|OKAFOR|127 2001:2002 0:0", "2001|2002|127|1"},
      {1, "PART", 1, "smith", "PARTNERS|SMITH|127 30:31 1:1", "30|31|127|1"},
  };
  ProxyUsers& p = Load();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Row);
    AddRelationship(p, {c.SourceKind, c.Source}, {c.TargetKind, c.Target}, 4);
    EXPECT_THAT(h.ui.Messages, IsEmpty());
    EXPECT_THAT(Listed(), ElementsAre(c.Row));
    EXPECT_THAT(Lib().Query(kTable), ElementsAre(c.Stored));
    // The saved row is current and shown, locked.
    EXPECT_EQ(p.EditRowIndex(), 1);
    EXPECT_FALSE(p.FramesEnabled);
    EXPECT_TRUE(p.List.At(0).Selected);

    // Saved again with other rights: its one row is replaced.
    p.RightsIndex = 6;
    p.ButtonSave_Click();
    EXPECT_EQ(Lib().Scalar("SELECT COUNT(*) FROM DOCSADM.TARN_PROXY"), "1");
    EXPECT_EQ(Lib().Scalar("SELECT ACCESSRIGHTS FROM DOCSADM.TARN_PROXY"), "999");
    EXPECT_EQ(p.List.At(0).Cell(2), "999");

    // Deleted: the table and the list are empty, the panel cleared and locked.
    p.List.SetSelected(0, true);
    p.MNProxyDelete_Click();
    EXPECT_THAT(Prompts(), ElementsAre("Are you sure you want to delete the selected row(s)?"));
    EXPECT_THAT(Lib().Query(kTable), IsEmpty());
    EXPECT_TRUE(p.List.Empty());
    EXPECT_EQ(p.EditRowIndex(), 0);
    EXPECT_EQ(p.Source.Text, "");
    EXPECT_FALSE(p.FramesEnabled);
    // Save cannot write the deleted relationship again.
    p.ButtonSave_Click();
    EXPECT_THAT(Lib().Query(kTable), IsEmpty());
    EXPECT_EQ(h.ui.Messages.back().Prompt, "Cannot save this item - no relationship is shown");
    EXPECT_EQ(h.ui.Messages.back().Style, kMbInformation);
    h.ui.Messages.clear();
  }
}

TEST_F(ProxyUsersTest, AGroupAndAUserWithOneNameAreNeverConfused) {
  Lib().Proxy(2010, 2002, 63).Proxy(31, 2002, 45);
  ProxyUsers& p = Load();
  EXPECT_THAT(Listed(),
              ElementsAre("SMITH|OKAFOR|45 31:2002 1:0", "SMITH|OKAFOR|63 2010:2002 0:0"));
  // Deleting the group's row deletes the group's relationship only.
  p.List.SetSelected(0, true);
  p.MNProxyDelete_Click();
  EXPECT_THAT(Lib().Query(kTable), ElementsAre("2010|2002|63|1"));
  EXPECT_THAT(Listed(), ElementsAre("SMITH|OKAFOR|63 2010:2002 0:0"));

  // A name typed as a user, then looked for among the groups, takes the group's SYSTEM_ID.
  p.MNProxyAdd_Click();
  Type(p, true, "SMITH");
  EXPECT_EQ(p.Source.Tag, "2010");
  p.OptionSource_Click(1);
  EXPECT_EQ(p.Source.Tag, "31");
  // The user SMITH as source and the group SMITH as target share one name: refused.
  p.OptionTarget_Click(1);
  Type(p, false, "SMITH");
  h.ui.Messages.clear();
  p.ButtonSave_Click();
  EXPECT_THAT(Prompts(),
              ElementsAre("Cannot save this item - the source and the target have the same name"));
  EXPECT_THAT(Lib().Query(kTable), ElementsAre("2010|2002|63|1"));
}

TEST_F(ProxyUsersTest, TypedNamesResolveExactlyThenByPrefixAndSpringBack) {
  ProxyUsers& p = Load();
  p.MNProxyAdd_Click();
  const struct {
    std::string Typed;
    std::string Shown;
    std::string Tag;
  } steps[] = {
      {"okafor", "OKAFOR", "2002"},    // exact, without regard to case
      {"O'B", "O'BRIEN", "2003"},      // a quote, by prefix
      {"O'BRIEN", "O'BRIEN", "2003"},  // left unchanged: nothing happens
      {"A%", "A%1", "2007"},           // "%" is the character, not a wildcard
      {"ZZZ", "A%1", "2007"},          // nothing matches: the text springs back, the tag stays
      {"", "A%1", "2007"},             // an emptied box springs back
      {"AB", "AB", "2006"},            // the exact name before any longer one
      {"AB1", "AB1", "2004"},
  };
  for (const auto& step : steps) {
    Type(p, true, step.Typed);
    EXPECT_EQ(p.Source.Text, step.Shown) << step.Typed;
    EXPECT_EQ(p.Source.Tag, step.Tag) << step.Typed;
  }
  // Without an exact name the first that the database returns for the prefix wins.
  Lib().Exec("DELETE FROM DOCSADM.PEOPLE WHERE SYSTEM_ID = 2006");
  Type(p, false, "AB");
  EXPECT_EQ(p.Target.Text, "AB1");
  EXPECT_EQ(p.Target.Tag, "2004");
}

// A typed name is a value: it resolves to the person of that name, whatever the name holds, and
// the relationship saved is that person's.
TEST(ProxyNames, ANameHoldingTheOwnerMarkerResolvesAsWritten) {
  for (const testsupport::MarkedName& c : testsupport::kMarkedNames) {
    SCOPED_TRACE(c.Name);
    testsupport::SessionHarness h;
    AddSetUpLibraries(h.fx);
    h.fx.Library("LIB1").Person(2001, c.Name).Person(2002, c.Misread).Person(2003, "OKAFOR");
    Session& s = h.StartFusion();
    ProxyUsers p(s);
    p.Form_Load();
    p.MNProxyAdd_Click();
    p.TextSource_GotFocus();
    p.Source.Text = c.Name;
    p.TextSource_LostFocus();
    p.TextTarget_GotFocus();
    p.Target.Text = "OKAFOR";
    p.TextTarget_LostFocus();
    EXPECT_EQ(p.Source.Text, c.Name);
    EXPECT_EQ(p.Source.Tag, "2001");
    p.RightsIndex = 3;
    p.ButtonSave_Click();
    EXPECT_THAT(h.Query("LIB1", kTable), ElementsAre("2001|2003|63|1"));
  }
}

TEST_F(ProxyUsersTest, SaveRefusesWhatItCannotSaveAndDuplicateRelationships) {
  Lib().Proxy(2001, 2002, 63);
  ProxyUsers& p = Load();
  const auto refused = [&](const std::string& prompt) {
    h.ui.Messages.clear();
    p.ButtonSave_Click();
    EXPECT_THAT(Prompts(), ElementsAre(prompt));
    EXPECT_THAT(Lib().Query(kTable), ElementsAre("2001|2002|63|1"));
  };
  // Nothing typed, and names that never resolved: the refusal says whom it could not find.
  p.MNProxyAdd_Click();
  refused("Cannot save this item - no source is chosen");
  Type(p, true, "WHITFIELD");
  refused("Cannot save this item - no target is chosen");
  Type(p, false, "NOBODY");
  refused("Cannot save this item - no user named NOBODY (target)");
  p.OptionTarget_Click(1);
  Type(p, false, "NOBODIES");
  refused("Cannot save this item - no group named NOBODIES (target)");
  p.MNProxyAdd_Click();
  Type(p, true, "NOONE");
  Type(p, false, "OKAFOR");
  refused("Cannot save this item - no user named NOONE (source)");
  Type(p, true, "WHITFIELD");
  // The pair that a row already shows.
  Type(p, false, "OKAFOR");
  refused(
      "Cannot save this item - a proxy relationship already exists between WHITFIELD and OKAFOR");
  EXPECT_EQ(p.List.Count(), 1u);
}

TEST_F(ProxyUsersTest, SortingWhileEditingSavesTheRowThatIsShown) {
  Lib().Proxy(2001, 2002, 63).Proxy(2002, 2001, 63).Proxy(2003, 2001, 63);
  ProxyUsers& p = Load();
  p.ListResults_ItemClick(1);  // OKAFOR -> WHITFIELD
  ASSERT_EQ(p.Source.Text, "OKAFOR");
  p.List.ColumnClick(0);
  p.List.ColumnClick(0);  // descending: the shown row moves
  EXPECT_EQ(p.EditRowIndex(), 2);
  p.RightsIndex = 5;
  p.ButtonSave_Click();
  EXPECT_THAT(Lib().Query(kTable),
              ElementsAre("2001|2002|63|1", "2002|2001|255|1", "2003|2001|63|1"));
  EXPECT_EQ(p.Source.Text, "OKAFOR");
}

TEST_F(ProxyUsersTest, ShownRightsPickTheirTemplateOrShowThemselvesAndEachTemplateIsSaved) {
  Lib().Proxy(2001, 2002, 999).Proxy(2003, 2002, 10);
  ProxyUsers& p = Load();
  const auto stored = [&] {
    return Lib().Scalar("SELECT ACCESSRIGHTS FROM DOCSADM.TARN_PROXY WHERE PROXY_SOURCE = 2003");
  };
  p.ListResults_ItemClick(1);  // WHITFIELD, 999
  EXPECT_EQ(p.RightsIndex, 6u);
  EXPECT_EQ(p.RightsEntries, ProxyUsers::RightsTemplate());
  // O'BRIEN, 10: no template matches, so the rights show as they are, after the templates, and
  // a save with nothing touched keeps them.
  p.ListResults_ItemClick(0);
  ASSERT_EQ(p.RightsEntries.size(), 8u);
  EXPECT_EQ(p.RightsEntries.back(), "10");
  EXPECT_EQ(p.RightsIndex, 7u);
  p.ButtonSave_Click();
  EXPECT_EQ(stored(), "10");
  EXPECT_EQ(p.List.At(0).Cell(2), "10");
  EXPECT_EQ(p.RightsIndex, 7u);
  // Another row shows the templates alone; back on this one, its own entry is there again.
  p.ListResults_ItemClick(1);
  EXPECT_EQ(p.RightsEntries, ProxyUsers::RightsTemplate());
  p.ListResults_ItemClick(0);
  EXPECT_EQ(p.RightsEntries.at(p.RightsIndex), "10");
  for (std::size_t t = 0; t < ProxyUsers::RightsTemplate().size(); ++t) {
    p.RightsIndex = t;
    p.ButtonSave_Click();
    EXPECT_EQ(stored(), std::to_string(ProxyUsers::TemplateValue(ProxyUsers::RightsTemplate()[t])));
    EXPECT_EQ(p.RightsIndex, t);
  }
}

TEST_F(ProxyUsersTest, AFailedInsertIsLoggedAndLeavesTheListAsTheTableHoldsIt) {
  Lib().Proxy(2001, 2002, 63);
  ProxyUsers& p = Load();
  const std::string failure = "Cannot save proxy WHITFIELD for OKAFOR";
  auto count_failures = [&] {
    int n = 0;
    for (const auto& line : h.LinesSinceMark()) n += line.find(failure) != std::string::npos;
    return n;
  };

  // The new rights are refused: the old row is put back and the list keeps showing it.
  h.factory->RejectWhen = [](const std::string& statement) -> std::optional<std::int32_t> {
    if (statement.find("INSERT INTO DOCSADM.TARN_PROXY") != std::string::npos &&
        statement.find(", 255, 1)") != std::string::npos)
      return 1;
    return std::nullopt;
  };
  h.Mark();
  p.RightsIndex = 5;
  p.ButtonSave_Click();
  EXPECT_THAT(Prompts(), ElementsAre("Cannot save this item"));
  EXPECT_EQ(count_failures(), 1);
  EXPECT_THAT(Lib().Query(kTable), ElementsAre("2001|2002|63|1"));
  EXPECT_THAT(Listed(), ElementsAre("WHITFIELD|OKAFOR|63 2001:2002 0:0"));

  // No row can be written: the old one is gone too, logged twice, and so is the list's row.
  h.factory->RejectWhen = [](const std::string& statement) -> std::optional<std::int32_t> {
    if (statement.starts_with("INSERT INTO DOCSADM.TARN_PROXY")) return 1;
    return std::nullopt;
  };
  h.Mark();
  h.ui.Messages.clear();
  p.ButtonSave_Click();
  EXPECT_THAT(Prompts(), ElementsAre("Cannot save this item"));
  EXPECT_EQ(count_failures(), 2);
  EXPECT_THAT(Lib().Query(kTable), IsEmpty());
  EXPECT_TRUE(p.List.Empty());
  EXPECT_EQ(p.EditRowIndex(), 0);

  // A new relationship that cannot be written adds no row.
  h.ui.Messages.clear();
  AddRelationship(p, {0, "OKAFOR"}, {0, "WHITFIELD"}, 3);
  EXPECT_THAT(Prompts(), ElementsAre("Cannot save this item"));
  EXPECT_TRUE(p.List.Empty());
  EXPECT_TRUE(p.FramesEnabled);  // still being typed
}

TEST_F(ProxyUsersTest, DeleteAsksOnceAndNoDeletesNothing) {
  Lib().Proxy(2001, 2002, 63).Proxy(2002, 2001, 63).Proxy(2003, 2001, 63);
  ProxyUsers& p = Load();
  p.ListResults_ItemClick(2);  // WHITFIELD -> OKAFOR, current
  p.List.SelectAll(true);
  h.ui.MessageAnswers = {kAnswerNo};
  p.MNProxyDelete_Click();
  EXPECT_EQ(p.List.Count(), 3u);
  EXPECT_EQ(Lib().Scalar("SELECT COUNT(*) FROM DOCSADM.TARN_PROXY"), "3");

  // Two deleted with one question; the current row stays current and shown.
  for (std::size_t i = 0; i < 3; ++i) p.List.SetSelected(i, i < 2);
  h.ui.Messages.clear();
  p.MNProxyDelete_Click();
  EXPECT_EQ(h.ui.Messages.size(), 1u);
  EXPECT_THAT(Lib().Query(kTable), ElementsAre("2001|2002|63|1"));
  EXPECT_THAT(Listed(), ElementsAre("WHITFIELD|OKAFOR|63 2001:2002 0:0"));
  EXPECT_EQ(p.EditRowIndex(), 1);
  EXPECT_EQ(p.Source.Text, "WHITFIELD");
}

TEST_F(ProxyUsersTest, HelpPagesAndPopupStates) {
  Lib().Proxy(2001, 2002, 63).Proxy(2002, 2001, 63);
  ProxyUsers& p = Load();
  EXPECT_EQ(p.InfoCaption, "1/2");
  EXPECT_THAT(p.InfoText,
              testing::StartsWith("The term 'Proxy Source' refers to the user or group"));
  EXPECT_THAT(p.InfoText, testing::EndsWith("is also granted the specified Rights."));
  p.InfoScroll(34);
  EXPECT_EQ(p.InfoCaption, "2/2");
  EXPECT_EQ(p.InfoText,
            "Rights = 'Match Source' will grant the same Proxy Source's rights (from the Wall) to "
            "the Proxy Target.");
  p.InfoScroll(33);
  EXPECT_EQ(p.InfoCaption, "1/2");

  const struct {
    std::vector<bool> Selected;
    bool Add;
    bool Delete;
  } states[] = {
      {{false, false}, true, false}, {{true, false}, true, true}, {{true, true}, false, true}};
  for (const auto& state : states) {
    for (std::size_t i = 0; i < 2; ++i) p.List.SetSelected(i, state.Selected[i]);
    p.PopupOpening();
    EXPECT_EQ(p.AddEnabled, state.Add);
    EXPECT_EQ(p.DeleteEnabled, state.Delete);
  }
}

}  // namespace
}  // namespace stockade
