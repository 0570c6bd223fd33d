#pragma once

// Takes the system out of DM libraries: the Setup menu's "R&emove a Library" and the removal of
// one library that it calls once or once per library of the session.

#include <cstdint>
#include <string>
#include <vector>

namespace stockade {

class Session;

class LibraryRemoval {
 public:
  explicit LibraryRemoval(Session& session) : m_session(session) {}

  // Asks which library (when the session has several), whether to remove, and whether to
  // remove from every library of the session; then removes and says which libraries it removed
  // the system from and which it left as they were, and why.
  // Refused while a securing run is busy: it would drop the tables the run is using.
  void MNStockadeRemove_Click();

  // Drops the queue triggers, NEEDS_SECURING, STOCKADE_LINK and (unless the library has
  // NEEDS_FOLDERING) TARN_PROXY with their data-dictionary rows, after checking that the user
  // administers the library, that the tables are there and, when documents are still queued,
  // that the user accepts losing them. TARN_SETTINGS and TARN_SECURITY stay. The cached facts
  // of the library are refreshed once anything was dropped. The library current at the call is
  // current again when it returns. Returns why nothing was removed (logged as "LIB2: nothing
  // removed (rows still pending)"), or nothing once the drops began.
  std::string StockadeRemove(const std::string& source_library_name);

  // The end box: the libraries removed, and a line for each library left as it was.
  static std::string RemovalSummary(const std::vector<std::string>& removed,
                                    const std::vector<std::string>& left);

  // The drop of the queue trigger on a table, by engine code. The trigger is named after its
  // table: the table's name cut to 15 characters and "_Needs_Securing".
  static std::string DropTriggerStatement(const std::string& table, std::int32_t engine);
  // The drop of an installed table as the removal names it ("Needs_Securing"), by engine code.
  static std::string DropTableStatement(const std::string& table, std::int32_t engine);

 private:
  // The drops and deletes, once the checks passed.
  void DropInstallation(const std::string& source_library_name);
  // The end of a removal, on every way out: the library's facts refreshed when its drops began,
  // the library current before made current again; no step here stops the ones after it.
  void EndRemoval(const std::string& source_library_name, const std::string& previous,
                  bool dropped);

  Session& m_session;
};

}  // namespace stockade
