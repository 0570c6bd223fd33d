// Previous security of the document and the choice between writing by SQL and through the
// profile object.

#include "engine/securing_context.h"
#include "engine/securing_engine.h"
#include "session/session.h"
#include "session/text_util.h"
#include "session/whole_value.h"
#include "writers/security_writers.h"

namespace stockade {

namespace {

// The columns of the two counts asked together, in the order the SELECT names them.
enum EarlierRequestColumn : std::size_t { kHistoryCount, kIndexingCount, kEarlierRequestColumns };
// The columns of the author's and typist's rights query.
enum TrusteeRightsColumn : std::size_t { kTrustee, kRights };

}  // namespace

SecuringEngine::Road SecuringEngine::CheckPreviousSecurity(SecuringContext& ctx) {
  const ProfileFacts& f = ctx.Entry.Facts;
  ReadEarlierRequests(ctx);
  if (!ctx.Walls.WallFound) return Road::NoWalls;
  if (f.STORAGETYPE == "D") return Road::DeletedWalled;
  if (ctx.Entry.IsFilePart || ctx.Entry.IsRecord || f.ITEM_TYPE == "W") return Road::Continue;

  const std::optional<bool> read_rights = CheckSecuredMark(ctx);
  if (!read_rights) return SecurityUnreadable(ctx);
  if (*read_rights && !ReadAuthorTypistRights(ctx)) return SecurityUnreadable(ctx);
  if (!ctx.Earlier.SqlOnly) ChooseWriteMode(ctx);
  return Road::Continue;
}

void SecuringEngine::ReadEarlierRequests(SecuringContext& ctx) {
  Session& s = m_session;
  const std::string history_count = "SELECT COUNT(*) FROM [OWNER].TARN_SECURITY WHERE THING = " +
                                    FormatWhole(ctx.Entry.Facts.SYSTEM_ID) +
                                    " AND SOURCE_APP = 'STOCKADE'";
  const std::string indexing_count =
      "SELECT COUNT(*) FROM [OWNER].NEEDS_INDEXING WHERE DOCNUMBER = " + ctx.Doc.DN;
  // Both counts in one round trip where the server takes a SELECT without FROM; asked one by one
  // where it does not, or where the pair was refused.
  const bool together = s.Library.TarnSecurityPresent && !IsOracleEngine(s.Library.DatabaseEngine);
  if (together) {
    LogStep("Checking if Item #" + ctx.Doc.DN + " was previously secured via Stockade");
    LogStep("Checking if Item #" + ctx.Doc.DN + " exists in NEEDS_INDEXING");
    const std::optional<QueryRows> both =
        s.Sql.Query("SELECT (" + history_count + "), (" + indexing_count + ")");
    if (both && !both->empty() && both->front().size() >= kEarlierRequestColumns) {
      const std::vector<std::string>& row = both->front();
      ctx.Earlier.PreviouslySecured = WholeValue(row[kHistoryCount]) != 0;
      ctx.Earlier.InNeedsIndexing = WholeValue(row[kIndexingCount]) != 0;
      return;
    }
  }
  ctx.Earlier.PreviouslySecured = false;
  if (s.Library.TarnSecurityPresent) {
    if (!together)
      LogStep("Checking if Item #" + ctx.Doc.DN + " was previously secured via Stockade");
    const std::optional<QueryRows> history = s.Sql.Query(history_count);
    ctx.Earlier.PreviouslySecured = history && NumericValue(history->FirstValue()) != 0;
  }

  if (!together) LogStep("Checking if Item #" + ctx.Doc.DN + " exists in NEEDS_INDEXING");
  const std::optional<QueryRows> indexing = s.Sql.Query(indexing_count);
  // Without an answer the request is taken to be there: the finish then leaves the table alone
  // rather than drop an indexing request that was waiting before the securing.
  ctx.Earlier.InNeedsIndexing = !indexing || NumericValue(indexing->FirstValue()) != 0;
}

SecuringEngine::Road SecuringEngine::SecurityUnreadable(SecuringContext& ctx) {
  LogStep("Error: Unable to read the security of Item #" + ctx.Doc.DN);
  return Road::Failed;
}

// A document marked secured whose rows give nobody full control is taken as unsecured from here
// on; it is not made public for that: its walls replace its rows while it stays closed, so that
// a securing stopped half-way never leaves it open to everyone.
std::optional<bool> SecuringEngine::CheckSecuredMark(SecuringContext& ctx) {
  Session& s = m_session;
  const std::string sid = FormatWhole(ctx.Entry.Facts.SYSTEM_ID);
  if (ctx.Earlier.DefaultRights == 0) {
    LogStep("Document " + ctx.Doc.DN +
            " is not secured - no need to determine Author and Typist Rights");
    return false;
  }
  LogStep("Checking for trustees in Security table for Item #" + ctx.Doc.DN);
  const std::optional<QueryRows> rows =
      s.Sql.Query("SELECT COUNT(*) FROM [OWNER].SECURITY WHERE THING = " + sid);
  if (!rows) return std::nullopt;
  if (NumericValue(rows->FirstValue()) == 0) {
    LogStep("No trustees found in Security table for document " + ctx.Doc.DN +
            " - resetting Default_Rights status to 0");
    ctx.Earlier.ReplaceAllRows = true;
    ctx.Earlier.DefaultRights = 0;
    return false;
  }
  LogStep("Verifying that there are trustees with full control for Item #" + ctx.Doc.DN);
  const std::optional<QueryRows> full = s.Sql.Query(
      "SELECT COUNT(*) FROM [OWNER].SECURITY WHERE PERSONORGROUP <> 0 AND ACCESSRIGHTS "
      "= 255 AND THING = " +
      sid);
  if (!full) return std::nullopt;
  if (NumericValue(full->FirstValue()) == 0) {
    LogStep(
        "There are NO trustees that are granted full control to this document - "
        "Stockade must assume it is unsecured");
    ctx.Earlier.ReplaceAllRows = true;
    ctx.Earlier.DefaultRights = 0;
    return false;
  }
  return true;
}

bool SecuringEngine::ReadAuthorTypistRights(SecuringContext& ctx) {
  const ProfileFacts& f = ctx.Entry.Facts;
  LogStep("Determining Author and Typist Security values for Item #" + ctx.Doc.DN);
  const std::optional<QueryRows> rights = m_session.Sql.Query(
      "SELECT PERSONORGROUP, ACCESSRIGHTS FROM [OWNER].SECURITY WHERE THING = " +
      FormatWhole(f.SYSTEM_ID) + " AND PERSONORGROUP IN (" + FormatWhole(f.People.AUTHOR) + ", " +
      FormatWhole(f.People.TYPIST) + ")");
  if (!rights) return false;
  for (const std::vector<std::string>& row : rights->Rows) {
    const std::int32_t trustee = WholeValue(row.at(kTrustee));
    const std::int32_t value = WholeValue(row.at(kRights));
    if (trustee == f.People.AUTHOR) {
      ctx.Plan.AuthorOverrideRights = value;
      Log("Author rights will be " + FormatWhole(value));
    }
    if (trustee == f.People.TYPIST) {
      ctx.Plan.TypistOverrideRights = value;
      Log("Typist rights will be " + FormatWhole(value));
    }
  }
  Log(kSeparatorLine);
  return true;
}

void SecuringEngine::ChooseWriteMode(SecuringContext& ctx) {
  const ProfileFacts& f = ctx.Entry.Facts;
  if (ctx.Entry.IsFolder || ToUpper(f.APPLICATION) == "FOLDER") {
    LogStep("Not checking components - this is a Folder");
    ctx.Earlier.SqlOnly = true;
  } else if (m_session.Library.NetworkSecurity != "Y") {
    // The library facts keep NETWORK_SECURITY upper-cased, so "y" counts as enabled.
    LogStep("Not checking components - Network Security is not enabled");
    ctx.Earlier.SqlOnly = true;
  } else if (f.STORAGETYPE == "P") {
    LogStep("Not checking components - this is a Paper document");
    ctx.Earlier.SqlOnly = true;
  } else if (f.DOCSERVER_OS == 11 || f.DOCSERVER_OS == 0 || f.DOCSERVER_OS == 5) {
    LogStep("Not checking components - DocServer_OS = " + FormatWhole(f.DOCSERVER_OS));
    ctx.Earlier.SqlOnly = true;
  } else {
    ctx.Earlier.SqlOnly = m_writers.ComponentCheck(ctx.Doc.DocNumber);
  }
}

}  // namespace stockade
