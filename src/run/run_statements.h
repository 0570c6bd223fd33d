#pragma once

// The statements of the securing run and the queue clean-up, built as text so that each engine's
// form can be checked on its own. Every statement names tables as "[OWNER].TABLE"; the SQL
// gateway puts the schema owner in.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run/queue_let_go.h"

namespace stockade {

struct ProcessSwitches;

// Which half of the queue a workstation claims ("/ODD" and "/EVEN" on the command line).
enum class SidParity { Any, Odd, Even };

// The half the switches choose; "/ODD" wins over "/EVEN".
SidParity ParityOf(const ProcessSwitches& switches);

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
// How many rows the claim may take as far as their own state goes (free ones and this
// workstation's own, of its half of the queue), and how many other workstations hold rows of that
// half now.
std::string ClaimShareStatement(const ClaimParams& params);
// The columns of ClaimShareStatement's one row, in its order.
enum ClaimShareColumn : std::size_t { kRowsMayTake, kOthersClaiming, kClaimShareColumns };

// Every queue row left when a run ends, with what the end line tells of it: whether another
// workstation holds its document, whether it is a profile row of a document the profile claim
// defers by its DM status, whether it lies outside the workstation's half of the queue, and
// whether this workstation still holds it.
std::string QueueLeftStatement(const ClaimParams& params);
enum QueueLeftColumn : std::size_t {
  kLeftSid,
  kLeftTableName,
  kLeftHeldByOthers,
  kLeftDeferred,
  kLeftOtherHalf,
  kLeftClaimedHere,
  kQueueLeftColumns
};
// The batch a looping workstation claims: while other workstations hold rows, no more than its
// share of the rows it may take, split evenly between them and itself (rounded up), whatever the
// stored batch size; a stored size of 0 or below (every row) counts as larger than any share.
// Alone, it claims the stored batch.
std::int32_t LoopingBatchSize(std::int32_t stored, std::int32_t rows, std::int32_t others);
// Every row this workstation holds, by SID.
std::string ReadBackStatement(const std::string& machine, bool descending);
// The columns of ReadBackStatement's SELECT, in its order.
enum ReadBackColumn : std::size_t { kReadBackSid, kReadBackTableName };

// The condition that picks the rows of one queue entry that this workstation holds: its SID and
// TABLE_NAME. A row of the same document under another table is another entry and is settled by
// its own work; a row written for the document while it was being secured is waiting (STATUS 0)
// and so is never touched: the edit behind it is secured in a later batch.
std::string HeldRowsCondition(const std::string& sid, const std::string& table_name,
                              const std::string& machine);
std::string RetryCountStatement(const std::string& sid, const std::string& table_name,
                                const std::string& machine);
// The retry count with the profile's two edit dates beside it (one round trip where the server
// takes a subquery in the select list).
std::string RetryCountAndDatesStatement(const std::string& sid, const std::string& table_name,
                                        const std::string& machine, std::int32_t doc_number);
// The columns of RetryCountAndDatesStatement's SELECT, in its order.
enum RetryCountAndDatesColumn : std::size_t {
  kHeldRetryCount,
  kHeldLastEditDate,
  kHeldLastProfileEditDate,
  kRetryCountAndDatesColumns
};
std::string DeleteHeldRowsStatement(const std::string& sid, const std::string& table_name,
                                    const std::string& machine);
// The profile's two edit dates, read when its queue row is taken up.
std::string EditDatesStatement(std::int32_t doc_number);
// The columns of EditDatesStatement's SELECT, in its order.
enum EditDatesColumn : std::size_t { kLastEditDate, kLastProfileEditDate, kEditDatesColumns };
// The condition that the profile's two edit dates are as taken up (empty stands for NULL).
std::string EditDatesUnchangedCondition(const std::string& last_edit,
                                        const std::string& last_prf_edit);
// Deletes the document's waiting profile row while the profile meets the condition. Used only
// where the queue trigger queues the securing's own writes at all (a document without both edit
// dates); elsewhere a waiting row beside a held one is always another writer's.
std::string DeleteOwnWaitingRowStatement(std::int32_t doc_number,
                                         const std::string& unchanged_condition);
// Queues the document's profile again as a waiting row, unless one is waiting already.
std::string RequeueProfileStatement(std::int32_t doc_number, bool queue_has_last_update,
                                    bool queue_has_doc_status);
// Which of the ids (each a whole number) have a wall row now.
std::string WalledThingsStatement(const std::vector<std::string>& ids);
// A datetime as the passthrough reads it ("2024-01-05 09:00:00.000") in the ISO 8601 form that
// every server reads the same whatever the login's language ("2024-01-05T09:00:00.000").
std::string IsoDateTime(const std::string& value);
std::string UpdateRetryCountStatement(const std::string& sid, const std::string& table_name,
                                      std::int32_t retry_count, const std::string& machine);

// The release at the end of a batch: this workstation's unknown-status profile rows go, then it
// lets go of every other row it holds, whatever its table (file parts too: a file-part row left
// held would keep every other workstation from the document).
std::string ReleaseDeleteStatement(const std::string& machine);
LetGoStatements ReleaseStatements(const std::string& machine);

// The wall cache's load.
std::string WallLoadStatement(bool link_columns_present);

// The most rows one clean-up DELETE removes on SQL Server and Sybase: ten times the batch size,
// held between 2000 and 4000.
std::int32_t CleanupBatchSizeFor(const std::string& batch_size_text);

}  // namespace stockade
