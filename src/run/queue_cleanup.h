#pragma once

#include <cstdint>
#include <string>

#include "run/queue_let_go.h"

namespace stockade {

class Session;

// Removes from the current library's queue the rows a run should not or cannot work, frees the
// rows this workstation left claimed, and creates a supporting index on PROFILE where the walls
// make it useful (`Stockade.Cleanup`).
class QueueCleanup {
 public:
  explicit QueueCleanup(Session& session) : m_session(session) {}

  // An empty CleanupLibrary is the interactive form (the menu command, which has chosen the
  // library): the removed-row total in a box. Any other text is the unattended form of the
  // securing run. Both work on the current library. Always false.
  bool Cleanup(const std::string& CleanupLibrary);

  // The DELETE slice of the last call (2000 to 4000); the securing run shares it.
  std::int32_t CleanupBatchSize = 2000;

  // A step's statement: "DELETE ", the limit clause, then the rest.
  static std::string StepStatement(int step, const std::string& limit_clause,
                                   const std::string& retry_limit, const std::string& machine,
                                   const std::string& file_part_matter_column);
  // Frees the rows this workstation holds and the profile rows nobody holds.
  static LetGoStatements LockResetStatements(const std::string& machine);
  static std::string IndexStatement();

 private:
  // The statements of the steps for one clean-up, by step number.
  struct StepStatements {
    std::string LimitClause;
    std::string RetryLimit;
    std::string Machine;
    // The column of the library the clean-up started on.
    std::string FilePartMatterColumn;
    std::string operator()(int step) const;
  };

  void Work(bool interactive);
  // Steps 1 to 5; false when the queue is left without a profile row.
  bool RunQueueSteps(std::int64_t& removed, const StepStatements& statement);
  void CreateIndexIfUseful();
  // Steps 9 to 11: folders and file parts.
  void RunFolderSteps(std::int64_t& removed, const StepStatements& statement);
  // Runs one step's DELETE in slices until a slice removes nothing or is rejected, adding the
  // rows removed to removed_total. The total is the caller's own: a clean-up started from the
  // menu inside one of this call's yields keeps a total of its own.
  void RunStep(std::int64_t& removed_total, const std::string& status_text,
               const std::string& statement);
  // True when the walls lie only on clients and matters (and perhaps people).
  bool WallsWantIndex();
  bool QueueIsEmpty();

  Session& m_session;
};

}  // namespace stockade
