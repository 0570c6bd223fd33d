/*
 * Takes the installation out of one library or of each library in the session, one StockadeRemove
 * call per name. That method connects, checks rights, tables and waiting queue rows, and only then
 * lets DropInstallation issue the drops; EndRemoval afterwards goes back to the library that was
 * current before. A reason text travels back to the click handler: empty means that the drops
 * began, anything else becomes a line of the closing summary. The engine code decides how the drop
 * statements are written and which triggers are dropped.
 */
#include "install/library_removal.h"

#include "install/install_checks.h"
#include "install/installed_tables.h"
#include "install/queue_trigger_texts.h"
#include "platform/error.h"
#include "session/library_command_frame.h"
#include "session/session.h"
#include "session/skipping.h"
#include "session/text_util.h"

namespace stockade {

namespace {

using platform::ui::kAnswerYes;
using platform::ui::kMbCritical;
using platform::ui::kMbInformation;
using platform::ui::MousePointer;

// Every question of the removal defaults to No: Enter, like Esc, never removes anything.
constexpr int kQuestion =
    platform::ui::kMbQuestion + platform::ui::kMbYesNo + platform::ui::kMbDefButton2;
const std::string kCrLf = "\r\n";
const std::string& kSep = kSeparatorLine;

// Engines whose drops name the object plainly: Oracle (2, 5) and Sybase (6).
bool PlainDrops(std::int32_t engine) { return IsOracleEngine(engine) || engine == 6; }

}  // namespace

// The suffix has 15 characters, so a trigger name never exceeds 30. PD_FILE_PART has 12 and stays
// whole, giving PD_FILE_PART_Needs_Securing; a table name of 20 characters would lose its last
// five.
std::string LibraryRemoval::DropTriggerStatement(const std::string& table, std::int32_t engine) {
  const std::string name = table.substr(0, 15) + "_Needs_Securing";
  if (PlainDrops(engine)) return "drop trigger [OWNER]." + name;
  return GuardedDropTriggerStatement(name);
}

// The owner prefix is added here, so callers pass the bare table name.
std::string LibraryRemoval::DropTableStatement(const std::string& table, std::int32_t engine) {
  return DropTableText("[OWNER]." + table, PlainDrops(engine));
}

void LibraryRemoval::MNStockadeRemove_Click() {
  Session& s = m_session;
  if (s.RefusedWhileRunBusy()) return;
  LibraryCommandFrame frame(s,
                            {.ReportReconnectFailure = true, .Closing = ClosingYield::EventLoop});
  if (!frame.Ready()) return;
  try {
    const std::string name = frame.LibraryName();
    s.WriteLog("Remove Stockade Information from " + name);
    if (s.ShowMessage("This procedure will remove the Stockade Trigger and the associated tables "
                      "from the library " +
                          name + ". Are you absolutely certain that you want to do this?",
                      kQuestion) != kAnswerYes) {
      return;
    }
    // The names first: each removal switches libraries.
    if (!s.Dm.LibsObject) {
      // Thrown inside the try block, so a session without a library list ends with a log entry and
      // nothing removed.
      throw platform::PlatformError(platform::kErrObjectRequired, "MNStockadeRemove_Click",
                                    "Object required: LibsObject");
    }
    // names holds every library, the chosen one included, while others serves only the text of the
    // question. With LIB1 chosen among LIB1, LIB2 and LIB3, names has three entries and the
    // question shows "LIB2, LIB3".
    std::vector<std::string> names;
    std::string others;
    const std::int32_t count = s.Dm.LibsObject->Count();
    for (std::int32_t i = 1; i <= count; ++i) {
      names.push_back(ToUpper(s.Dm.LibsObject->Item(i)->Name()));
      if (!EqualsNoCase(names.back(), name)) others += (others.empty() ? "" : ", ") + names.back();
    }
    if (others.empty()) others = "there are none";
    const bool every_library =
        s.ShowMessage(
            "Stockade can also check to make sure that these tables and triggers do "
            "not exist in any other libraries (" +
                others + "). Do you want to have Stockade do this?",
            kQuestion) == kAnswerYes;
    frame.BeginWork();
    std::vector<std::string> removed;
    std::vector<std::string> left;
    // Either choice yields a temporary vector that lives until the loop ends, so the references
    // into it stay valid. A library that is refused does not stop the loop.
    for (const std::string& library : every_library ? names : std::vector<std::string>{name}) {
      const std::string why_not = StockadeRemove(library);
      if (why_not.empty()) {
        removed.push_back(library);
      } else {
        left.push_back(library + ": nothing removed (" + why_not + ")");
      }
    }
    s.ShowMessage(RemovalSummary(removed, left),
                  left.empty() ? kMbInformation : platform::ui::kMbExclamation);
  } catch (const platform::PlatformError& error) {
    s.LogError(error);
  }
}

// With nothing left over, one fixed sentence without names is enough. Otherwise removed libraries
// LIB1 and LIB3 and a refusal for LIB2 give "Finished removing Stockade information from LIB1,
// LIB3." and, on its own line, the text for LIB2.
std::string LibraryRemoval::RemovalSummary(const std::vector<std::string>& removed,
                                           const std::vector<std::string>& left) {
  if (left.empty()) return "Finished removing Stockade information from selected libraries";
  std::string text;
  for (const std::string& library : removed) text += (text.empty() ? "" : ", ") + library;
  text = text.empty() ? "No Stockade information was removed."
                      : "Finished removing Stockade information from " + text + ".";
  for (const std::string& line : left) text += kCrLf + line;
  return text;
}

std::string LibraryRemoval::StockadeRemove(const std::string& source_library_name) {
  Session& s = m_session;
  const std::string& src = source_library_name;
  std::string previous;
  // Tells a refusal from a removal that began: it clears the reason at the end and has EndRemoval
  // refresh the facts.
  bool dropping = false;
  // Why nothing was removed; empty once the drops began.
  std::string why_not = "stopped by an error, see the log";
  // The closing steps lie after this block, so they run after a removal, a refusal or a logged
  // platform error alike.
  try {
    s.Ui().SetMousePointer(MousePointer::Hourglass);
    s.MonitorHeartbeat();
    // Has to be read before ConnectLibrary changes the current library, since EndRemoval needs it
    // for the way back.
    previous = s.CurrentLibraryName();
    auto log = [&](const std::string& line) {
      s.WriteLog(line);
      s.WriteLog(kSep);
    };
    s.WriteLog(kSep);
    log("Preparing to remove Stockade information in library " + src);

    // The connection comes first because the later checks question whichever library is current.
    if (!s.ConnectLibrary(src)) {
      why_not = "cannot connect";
      s.ShowMessage("Error: unable to connect to library " + src, kMbCritical);
    } else if (!CheckAdministrator(s, s.CurrentLibraryName())) {
      why_not = "not administered by this user";
    } else if (!s.TableExists(TableName(InstalledTable::NEEDS_SECURING)) &&
               !s.TableExists(TableName(InstalledTable::STOCKADE_LINK))) {
      // Reached only when both tables are missing. One remaining table is enough to go on, so a
      // removal that stopped halfway can be run again.
      why_not = "the Stockade tables are not there";
      s.ShowMessage("The Stockade tables do not appear to exist in library " + src, kMbInformation);
    } else {
      log("Checking that no pending rows exist for library " + src);
      const std::int32_t pending = s.Queries.CountQueueRows();
      // An empty queue goes straight to the drops; the question appears only when waiting rows
      // would be lost, and it states their number.
      if (pending == 0 ||
          s.ShowMessage("There are " + FormatWhole(pending) +
                            " Needs_Securing rows still pending for update in library " + src +
                            " - do you want to continue anyway?",
                        kQuestion) == kAnswerYes) {
        // Set before the call, not after it, because an error in the middle of the drops must
        // still count as a removal that began.
        dropping = true;
        DropInstallation(src);
      } else {
        why_not = "rows still pending";
      }
    }
  } catch (const platform::PlatformError& error) {
    s.LogError(error);
  }
  // A library whose drops began counts as removed: what an error left is in the log.
  if (dropping) why_not.clear();
  // Wrapped so that a failed log write cannot keep EndRemoval from running.
  if (!why_not.empty()) Skipping([&] { s.WriteLog(src + ": nothing removed (" + why_not + ")"); });
  EndRemoval(src, previous, dropping);
  return why_not;
}

void LibraryRemoval::EndRemoval(const std::string& src, const std::string& previous, bool dropped) {
  Session& s = m_session;
  // Comes before the reconnection, while the session is still on the library whose tables were
  // dropped.
  if (dropped) Skipping([&] { s.Switch.RefreshInstallationFacts(src); });
  // Starting from false, a connection attempt that throws is reported in the same way as one that
  // returns false.
  bool reconnected = false;
  Skipping([&] { reconnected = s.ConnectLibrary(previous); });
  if (!reconnected) {
    Skipping(
        [&] { s.ShowMessage("Error: unable to connect to library " + previous, kMbCritical); });
  }
  Skipping([&] { s.WriteLog(kSep); });
  Skipping([&] { s.Ui().SetMousePointer(MousePointer::Default); });
  Skipping([&] { s.MonitorHeartbeat(); });
}

void LibraryRemoval::DropInstallation(const std::string& src) {
  Session& s = m_session;
  const std::int32_t engine = s.Library.DatabaseEngine;
  auto log = [&](const std::string& line) {
    s.WriteLog(line);
    s.WriteLog(kSep);
  };
  // The result of Execute is not looked at, so a statement that merely reports failure does not
  // hold up the ones after it.
  auto run = [&](const std::string& statement) { s.Sql.Execute(statement); };
  // The dictionary rows: DOCSCOLUMN, then DOCSTABLE.
  auto unregister = [&](InstalledTable table, const std::string& written, bool logged) {
    // The list holds the DOCSTABLE statement at index 0 and the DOCSCOLUMN statement at index 1.
    // They are run in reverse, so the column rows go before the row of their table.
    const std::vector<std::string> removals = RemoveRegistrationStatements(table);
    if (logged) log("Removing " + written + " from DOCSCOLUMN");
    run(removals[1]);
    if (logged) s.MonitorHeartbeat();
    if (logged) log("Removing " + written + " from DOCSTABLE");
    run(removals[0]);
    if (logged) s.MonitorHeartbeat();
  };

  // Triggers go before tables: should a later statement fail, no trigger is left writing into a
  // queue table that is gone.
  log("Dropping existing trigger for PROFILE");
  run(DropTriggerStatement("PROFILE", engine));
  // The file-part trigger writes into the queue table: left behind, it would make every save of
  // a file part fail once the table is gone. Oracle libraries have none. Neither has a stand-in
  // that a stopped set-up left behind.
  if (!IsOracleEngine(engine)) {
    run(GuardedDropTriggerStatement(StandInTriggerName(kProfileTable)));
    log("Dropping existing trigger for PD_FILE_PART");
    run(DropTriggerStatement("PD_FILE_PART", engine));
    run(GuardedDropTriggerStatement(StandInTriggerName(kFilePartTable)));
  }

  // Each pair joins the enum value that finds the dictionary rows with the spelling used in the
  // drop statement and the log.
  for (const auto& [table, written] : {std::pair{InstalledTable::NEEDS_SECURING, "Needs_Securing"},
                                       std::pair{InstalledTable::STOCKADE_LINK, "Stockade_Link"}}) {
    log(std::string("Dropping existing table ") + written);
    run(DropTableStatement(written, engine));
    unregister(table, written, true);
  }

  if (!s.TableExists("NEEDS_FOLDERING") && s.TableExists("TARN_PROXY")) {
    s.ShowStatus("Dropping existing table TARN_PROXY in " + s.CurrentLibraryName());
    s.WriteLog(kSep);
    const std::string statement = DropTableStatement("TARN_PROXY", engine);
    s.WriteLog("/* SQL Text: */" + kCrLf + statement);
    run(statement);
    // The false only silences the log lines and heartbeats; both dictionary deletes still run.
    unregister(InstalledTable::TARN_PROXY, "TARN_PROXY", false);
  }

  log(src + " Stockade triggers and tables have been removed from library " + src);
}

}  // namespace stockade
