#pragma once

// The statements of the securing run and the queue clean-up, built as text so that each engine's
// form can be checked on its own. Every statement names tables as "[OWNER].TABLE"; the SQL
// gateway puts the schema owner in.

#include <cstdint>
#include <string>

#include "run/queue_let_go.h"

namespace stockade {

// Which half of the queue a workstation claims ("/ODD" and "/EVEN" on the command line).
enum class SidParity { Any, Odd, Even };

// The parity switch of an upper-cased command line; "/ODD" wins over "/EVEN".
SidParity ParityFromCommandLine(const std::string& upper_command_line);

struct ClaimParams {
  std::int32_t Engine = 0;     // DatabaseEngine of the current library
  std::string Machine;         // LOCKED_BY of this workstation
  std::int32_t BatchSize = 0;  // 0 or below: every free row at once
  bool Descending = false;     // Process Descending
  SidParity Parity = SidParity::Any;
};

// Claims free rows and this workstation's own, whatever their table, except rows of a document
// another workstation holds and waiting rows beside a row of the same document and table that
// this workstation holds.
std::string PlainClaimStatement(const ClaimParams& params);
// The plain claim narrowed to profile rows whose document exists with STATUS 0 or 3.
std::string ProfileClaimStatement(const ClaimParams& params);
// Every row this workstation holds, by SID.
std::string ReadBackStatement(const std::string& machine, bool descending);

// The condition that picks a SID's rows that this workstation holds. A row written for the same
// document while it was being secured is waiting (STATUS 0) and so is never touched: the edit
// behind it is secured in a later batch.
std::string HeldRowsCondition(const std::string& sid, const std::string& machine);
std::string RetryCountStatement(const std::string& sid, const std::string& table_name,
                                const std::string& machine);
std::string DeleteHeldRowsStatement(const std::string& sid, const std::string& machine);
// The profile's two edit dates, read when its queue row is taken up.
std::string EditDatesStatement(std::int32_t doc_number);
// Deletes the waiting profile row of the document that its own securing queued (the program's
// writes fire the queue trigger): only while both edit dates are still those read at take-up, so
// that a user's edit during the securing keeps its fresh row. An empty date stands for NULL.
std::string DeleteOwnWaitingRowStatement(std::int32_t doc_number, const std::string& last_edit,
                                         const std::string& last_prf_edit);
std::string UpdateRetryCountStatement(const std::string& sid, std::int32_t retry_count,
                                      const std::string& machine);

// The release at the end of a batch: this workstation's unknown-status profile rows go, then it
// lets go of its other profile rows.
std::string ReleaseDeleteStatement(const std::string& machine);
LetGoStatements ReleaseStatements(const std::string& machine);

// The wall cache's load.
std::string WallLoadStatement(bool link_columns_present);

// The most rows one clean-up DELETE removes on SQL Server and Sybase: ten times the batch size,
// held between 2000 and 4000.
std::int32_t CleanupBatchSizeFor(const std::string& batch_size_text);

}  // namespace stockade
