#pragma once

// Switches that make the simulated DM fail the way a real DM client or server can, so tests can
// reach every failure path of the system. All switches are off by default; a test sets them on
// SimDm::GetFaults() and they take effect at the next call.
//
// A whole program (the `stockade` executable on the simulator) takes them from its environment
// when its SimDm is created:
//   DMSIM_FAULTS  settings NAME=VALUE separated by ';'. The one name known is
//                 ColumnNameRaisesContaining (the text may hold blanks, not ';'); any other name
//                 is ignored.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace dmsim {

// Matches every document in the per-document fault sets below.
inline constexpr std::int32_t kAnyDocument = -1;

struct Faults {
  // Creating "DOCSObjects.Application" or "PCDClient.PCDSQL" fails (the factory returns nothing).
  bool ApplicationNotCreated = false;
  bool PcdSqlNotCreated = false;

  // An application object already handed out is lost: every call on it raises an error.
  bool ApplicationLost = false;

  // After LogOn the security token reads as this text instead of a real token (e.g. "" or "   ").
  std::optional<std::string> SecurityToken;

  // getNextKey answers 0: always, or only at the N-th call from now (counted down by every call,
  // so the calls before and after it get keys).
  bool NextKeyZero = false;
  std::int32_t NextKeyZeroAtCall = 0;

  // Execute fails with the server-interface error (0x80010105): after ExecuteSucceedsFirst more
  // statements were accepted, and, when ExecuteFailsContaining is not empty, only for statements
  // containing that text (any case). Statements that do not contain it neither fail nor count.
  bool ExecuteServerInterface = false;
  std::int32_t ExecuteSucceedsFirst = 0;
  std::string ExecuteFailsContaining;

  // The server goes away, as when the process is killed or the network is lost: after
  // ServerStopsAfter more statements and profile saves (counted together) every Execute and every
  // save fails. -1 is off. Tests stop a write at each of its steps in turn with it.
  std::int32_t ServerStopsAfter = -1;
  // Counts one statement or save against ServerStopsAfter; true once the server is gone.
  bool ServerGone() {
    if (ServerStopsAfter < 0) return false;
    if (ServerStopsAfter == 0) return true;
    --ServerStopsAfter;
    return false;
  }

  // The connection to the server drops while a result is read: the first column name read of the
  // result of the next statement containing this text (any case) raises the lost-server error.
  // It fires once; the text is cleared when such a statement runs.
  std::string ColumnNameRaisesContaining;

  // Documents whose profile will not open: Open answers 0, or raises when ProfileOpenRaises.
  std::set<std::int32_t> ProfilesNotOpening;
  bool ProfileOpenRaises = false;

  // Documents whose profile will not save: Save answers False with a DM error.
  std::set<std::int32_t> ProfilesNotSaving;

  // Libraries (by name, any case) whose UserName reads empty.
  std::set<std::string> LibrariesWithoutUserName;

  // Documents for which GetProfile and GetProject raise an error and set the library's last error.
  std::set<std::int32_t> GetProfileRaises;
};

// The switches DMSIM_FAULTS names (see above), set on `faults`.
void SetFaultsFromEnvironment(Faults& faults);

}  // namespace dmsim
