/*
 * Rewrites a statement for the current library, runs it on the shared passthrough object and logs
 * the outcome. Marked values are lifted out before the rewrites and put back afterwards. RunSQL
 * checks the session objects, releases the earlier rows, adapts the text and executes it, then
 * hands over to one of two logging methods. False from it means a lost object or a failed DM call;
 * a refusal by the server is read from the error code that the passthrough object holds until the
 * next statement.
 */
#include "session/sql_gateway.h"

#include <cstdlib>

#include "platform/error.h"
#include "session/session.h"
#include "session/text_util.h"

namespace stockade {

namespace {

// Every occurrence of an upper-case pattern, found without regard to case, replaced left to right.
std::string ReplaceNoCase(const std::string& text, const std::string& pattern,
                          const std::string& replacement) {
  // Positions found in the upper-cased copy are used to cut the original, so both must have the
  // same length. The pattern must not be empty, or the search would never advance.
  const std::string upper = ToUpper(text);
  std::string out;
  std::size_t pos = 0;
  for (std::size_t found; (found = upper.find(pattern, pos)) != std::string::npos;
       pos = found + pattern.size()) {
    out.append(text, pos, found - pos);
    out += replacement;
  }
  out.append(text, pos, std::string::npos);
  return out;
}

// Exact-case replacement, repeated until no occurrence is left (a replacement can complete an
// occurrence that overlapped the one before it). None of the rules' replacements contains its
// own pattern, so this ends.
std::string ReplaceRepeated(std::string text, const std::string& pattern,
                            const std::string& replacement) {
  // One pass can leave work for the next: "a '''' '''' b" first gives "a '' '''' b", because the
  // blank between the two was used up by the first match, and then "a '' '' b".
  while (text.find(pattern) != std::string::npos) {
    std::string out;
    std::size_t pos = 0;
    for (std::size_t found; (found = text.find(pattern, pos)) != std::string::npos;
         pos = found + pattern.size()) {
      out.append(text, pos, found - pos);
      out += replacement;
    }
    out.append(text, pos, std::string::npos);
    text = std::move(out);
  }
  return text;
}

const std::string kSep = kSeparatorLine;

// Applies a rewrite to the statement's own text only: the marked values are taken out first and
// put back, unmarked, afterwards. No rewrite's pattern or replacement holds a value mark, so the
// empty marks keep their places and their order.
template <typename Rewrite>
std::string OutsideValues(const std::string& sql_stmt, Rewrite rewrite) {
  const StatementValues parts = SeparateValues(sql_stmt);
  return RestoreValues(rewrite(parts.Text), parts.Values);
}

// The inner call must come first. With owner "dbo", "[OWNER].A {OWNER}.B" gives "dbo.A [OWNER].B";
// in the other order the placeholder made from "{OWNER}" would be replaced as well and could not
// survive as text.
std::string OwnerSubstituted(const std::string& text, const std::string& owner) {
  return ReplaceNoCase(ReplaceNoCase(text, "[OWNER]", owner), "{OWNER}", "[OWNER]");
}

// Works on text that has been through the owner step, so a "[OWNER]." found here is one that
// "{OWNER}" left behind.
std::string ItemTypeRewritten(const std::string& sql_stmt, const std::string& current_audit_table) {
  // Statements naming both the audit table and PROFILE by the literal placeholder are spared.
  if (!current_audit_table.empty() &&
      sql_stmt.find("[OWNER]." + current_audit_table + " ") != std::string::npos &&
      sql_stmt.find("[OWNER].PROFILE ") != std::string::npos) {
    return sql_stmt;
  }
  static const std::string kItemType = ".ITEM_TYPE";
  std::string text = sql_stmt;
  // Only the select list is rewritten. The position is not moved as the text shortens.
  const std::size_t from = text.find(" FROM ");
  if (from == std::string::npos) return text;
  for (std::size_t dot; (dot = text.find(kItemType)) != std::string::npos;) {
    if (dot > from) break;
    // Takes the alias away with the column and expects it to be one or two characters long. In
    // "SELECT P.ITEM_TYPE" the character two before the dot is a blank, so one is removed; in
    // "SELECT PR.ITEM_TYPE" it is the P, so two are. Both give "SELECT 'X'". A dot nearer the
    // start than that takes only what is there.
    std::size_t alias_length = dot < 2 ? dot : 2;
    if (dot >= 2 && (text[dot - 2] == ' ' || text[dot - 2] == ',')) alias_length = 1;
    text.replace(dot - alias_length, alias_length + kItemType.size(), "'X'");
  }
  return text;
}

std::string EngineRewritten(const std::string& sql_stmt, const StatementContext& context) {
  std::string text = sql_stmt;
  if (IsOracleEngine(context.DatabaseEngine)) {
    // The order of the first three rules matters, as each can produce what a later one looks for:
    // "A <> '''' B" becomes "A != '''' B", then "A != '' B", then "A != ' ' B". Oracle treats an
    // empty string as NULL, and a comparison with NULL is never true, hence the blank.
    text = ReplaceRepeated(text, " <> ", " != ");
    text = ReplaceRepeated(text, " '''' ", " '' ");
    text = ReplaceRepeated(text, " != '' ", " != ' ' ");
    text = ReplaceRepeated(text, "GETUTCDATE()", "SYSDATE");
    text = ReplaceRepeated(text, "TO_DATE('',", "TO_DATE(NULL,");
    return text;
  }
  // Reached for every engine code other than Oracle's, 0 and Sybase included. SQL Server casts an
  // empty string to a default such as 0 or 1900-01-01, not to NULL. The pattern also matches
  // inside "TRY_CAST('' AS ".
  text = ReplaceRepeated(text, "CAST('' AS ", "CAST(NULL AS ");
  // TRY_CAST needs SQL Server 11 and compatibility level 110, so a version 12 server whose
  // database is at level 100 gets plain CAST too.
  if (NumericValue(context.DatabaseVersion) < 11 ||
      NumericValue(context.CompatibilityLevel) < 110) {
    text = ReplaceRepeated(text, "TRY_CAST", "CAST");
  }
  return text;
}

}  // namespace

std::string SqlGateway::SubstituteOwner(const std::string& sql_stmt, const std::string& owner) {
  return OutsideValues(sql_stmt,
                       [&](const std::string& text) { return OwnerSubstituted(text, owner); });
}

std::string SqlGateway::AdaptStatement(const std::string& sql_stmt,
                                       const StatementContext& context) {
  return OutsideValues(sql_stmt, [&](const std::string& text) {
    std::string out = OwnerSubstituted(text, context.SQLOwner);
    if (NumericValue(context.DMVersion) < 10) {
      out = ItemTypeRewritten(out, context.CurrentAuditTable);
    }
    return EngineRewritten(out, context);
  });
}

std::string SqlGateway::StripBracketedPrefixes(const std::string& description) {
  std::string text = Trim(description);
  // Each round drops everything up to the first closing bracket: "[DM][ODBC] msg" gives "[ODBC]
  // msg", then "msg". Without a quote in the text, find returns npos, which is above any position,
  // so the quote test does not stop the loop.
  for (std::size_t close; (close = text.find(']')) != std::string::npos;) {
    if (text.find('\'') < close) break;  // the bracket belongs to a quoted name
    text = Trim(text.substr(close + 1));
  }
  return text;
}

bool SqlGateway::IsLockTimeout(const std::string& description) {
  return ToUpper(description).find("LOCK REQUEST TIME OUT") != std::string::npos;
}

const std::string& SqlGateway::ServerInterfaceNotice() {
  static const std::string notice =
      "Error: Cannot load the DM Server Interface. The DM server may not be started.\r\n"
      "This is a known DM vendor issue described in SD012671. Use the REGSVR32.EXE utility and "
      "register the PCDSERVERIFPS.DLL file in the following location:\r\n"
      "C:\\PROGRAM FILES\\RUDEZ\\DMSERVER\\PCDSERVERIFPS.DLL";
  return notice;
}

bool SqlGateway::RunSQL(const std::string& sql_stmt) {
  // Counted before any check, so that even a blank or failed statement retires the results handed
  // out earlier.
  ++m_generation;
  if (Trim(sql_stmt).empty()) return true;
  Session& s = m_session;
  std::string stmt;  // the statement as the server receives it, once rewritten
  try {
    if (!s.Fusion.CheckFusion("RunSQL")) return false;

    platform::dm::PcdSql* sql = s.pSQL();
    if (sql == nullptr) return ReportLostObject("Error: psql Object connection has been lost!");
    const std::string library = s.Dm.LibObject ? s.Dm.LibObject->Name() : std::string();
    if (library.empty()) return ReportLostObject("Error: Library Name appears to have been lost");
    sql->ReleaseResults();

    // Until this succeeds stmt is empty, which is how the handler below knows to log the caller's
    // text instead.
    stmt = AdaptStatement(sql_stmt, CurrentStatementContext());

    s.WriteLog("Executing " + s.Library.DatabaseEngineName + " SQL Instruction on " + library);
    s.WriteLog(stmt);

    const std::int32_t result = sql->Execute(stmt);
    const std::string success = "SQL Instruction Executed Successfully on " + library;
    // A nonzero result only selects the log text; RunSQL still returns true, and the caller finds
    // the refusal in the error code.
    if (result != 0) {
      LogFailedExecution(*sql, result, library, success);
    } else {
      LogExecution(*sql, stmt, success);
    }
    s.WriteLog(kSep);
    return true;
  } catch (const platform::PlatformError& error) {
    s.WriteLog("RunSQL:");
    s.LogError(error);
    s.WriteLog(kSep);
    s.WriteLog("Error: Unable to execute SQL Instruction \r\n" +
               (stmt.empty() ? PlainStatementText(sql_stmt) : stmt));
    s.WriteLog(kSep);
    return false;
  }
}

bool SqlGateway::ReportLostObject(const std::string& text) {
  Session& s = m_session;
  s.WriteLog(kSep);
  // Logged before the box, which may wait for the user.
  s.WriteLog(text);
  s.WriteLog(kSep);
  s.ShowMessage(text, platform::ui::kMbCritical);
  return false;
}

// Built afresh for each statement, so a library switch or a new audit table takes effect with the
// next one.
StatementContext SqlGateway::CurrentStatementContext() const {
  const Session& s = m_session;
  return {.SQLOwner = s.Library.SQLOwner,
          .DatabaseEngine = s.Library.DatabaseEngine,
          .DatabaseVersion = s.Library.DatabaseVersion,
          .CompatibilityLevel = s.Library.CompatibilityLevel,
          .DMVersion = s.Process.DMVersion,
          .CurrentAuditTable = s.Process.CurrentAuditTable};
}

void SqlGateway::LogFailedExecution(platform::dm::PcdSql& sql, std::int32_t result,
                                    const std::string& library, const std::string& success) {
  Session& s = m_session;
  const std::int32_t code = sql.ErrorCode();
  // Execute can return nonzero while the error code is 0 or 9; that counts as success and is
  // logged so.
  if (IsAccepted(code)) {
    s.WriteLog(success + ".");
  } else if (code == platform::kErrServerInterface || result == platform::kErrServerInterface) {
    s.WriteLog(ServerInterfaceNotice());
    platform::host::SettingsStore* settings = s.Host().Settings;
    // The box appears while the stored setting is 0, and "-1" is saved once it has been shown, so
    // later failures are only logged. Without a settings store there is no box.
    if (settings != nullptr && NumericValue(settings->GetSetting(s.Process.ProductName, "Warning",
                                                                 "RegisterAPI", "0")) == 0) {
      s.ShowMessage(ServerInterfaceNotice(), platform::ui::kMbCritical);
      settings->SaveSetting(s.Process.ProductName, "Warning", "RegisterAPI", "-1");
    }
  } else {
    std::string line = "SQL Error #" + FormatWhole(code);
    const std::string detail = StripBracketedPrefixes(sql.ErrDescription());
    if (!detail.empty()) line += " (" + detail + ")";
    s.WriteLog(line + " encountered in library " + library);
  }
}

void SqlGateway::LogExecution(platform::dm::PcdSql& sql, const std::string& stmt,
                              const std::string& success) {
  Session& s = m_session;
  const std::int32_t affected = sql.RowsAffected();
  if (affected != 0) {
    // The sign is dropped, so -1 is logged as 1; llabs widens first, so the lowest 32-bit value
    // cannot overflow.
    s.WriteLog(success + " with " + FormatWhole(std::llabs(affected)) + " row(s) processed.");
  } else if (const std::int32_t rows = sql.RowCount(); rows != 0) {
    s.WriteLog(success + " with " + FormatWhole(std::llabs(rows)) + " row(s) returned.");
    // CopyRows reads the current row before it moves on, so it relies on this position.
    sql.SetRow(1);
  } else {
    s.WriteLog(success);
  }
  const std::string upper = ToUpper(stmt);
  // Tested before the plain SELECT case, which a count would match too.
  if (upper.starts_with("SELECT COUNT(*)")) {
    s.WriteLog(kSep);
    const std::string count = sql.RowCount() != 0 ? sql.ColumnValue(1) : std::string();
    s.WriteLog("Results: " + FormatWhole(NumericValue(count)));
  } else if (upper.starts_with("SELECT ") && sql.RowCount() == 1) {
    std::string values;
    const std::int32_t columns = sql.ColumnCount();
    for (std::int32_t c = 1; c <= columns; ++c) {
      if (c > 1) values += ",";
      values += sql.ColumnValue(c);
    }
    s.WriteLog(kSep);
    s.WriteLog("Results: " + values);
  }
}

platform::dm::PcdSql* SqlGateway::Passthrough() { return m_session.pSQL(); }

std::optional<std::string> SqlGateway::LastRefusal() {
  platform::dm::PcdSql* sql = m_session.pSQL();
  if (sql == nullptr || IsAccepted(sql->ErrorCode())) return std::nullopt;
  return sql->ErrDescription();
}

std::string SqlGateway::UnableLine(const std::string& what, const std::string& item) {
  std::string line = "Error: Unable to " + what + " of Item #" + item;
  // The server's text keeps its bracketed prefixes here, unlike in the SQL error log line.
  if (const std::optional<std::string> refusal = LastRefusal()) line += " (" + Trim(*refusal) + ")";
  return line;
}

}  // namespace stockade
