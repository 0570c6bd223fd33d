/*
 * Runs one command line against an installation. RunCommand passes the arguments to Dispatch,
 * which picks a handler by the first word. The handlers for sql, edit and add load the
 * installation, open the named library as a LibraryDb and send it statement text through Run,
 * while init creates the installation the others work on. Failures are thrown rather than
 * returned: Fail throws a CommandFailure from however deep the call is, and RunCommand alone turns
 * it into a message and an exit status.
 */
#include "dmsim/command/dmsim_command.h"

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dmsim/command/demo.h"
#include "dmsim/installation/installation.h"
#include "dmsim/installation/schema.h"
#include "dmsim/server/library_db.h"

namespace {

namespace fs = std::filesystem;

constexpr int kExitOk = 0;
constexpr int kExitRejected = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: dmsim init [--demo] [--force]\n"
    "       dmsim libraries\n"
    "       dmsim sql LIBRARY \"STATEMENT\"\n"
    "       dmsim edit LIBRARY DOCNUMBER COLUMN=VALUE...\n"
    "       dmsim add LIBRARY COLUMN=VALUE...\n"
    "\n"
    "The installation is in $DMSIM_HOME, else $XDG_DATA_HOME/dmsim, else ~/.local/share/dmsim.\n"
    "Statements are SQL Server statements naming tables with their owner (DOCSADM.PROFILE).\n"
    "In edit and add, a VALUE of NULL stores NULL; any other value is stored as given.\n";

// A failure that ends the command with an exit status and a message on standard error.
struct CommandFailure {
  // CommandFailure does not derive from std::exception, so the handlers for std::exception in this
  // code let it pass and it reaches RunCommand with its status intact.
  int ExitStatus;
  std::string Message;
};

[[noreturn]] void Fail(int status, const std::string& message) {
  throw CommandFailure{status, message};
}

// The usage text follows the message, so the user sees the right form along with what was wrong.
[[noreturn]] void UsageError(const std::string& message) {
  Fail(kExitUsage, message + "\n" + kUsage);
}

// Plain ASCII ranges are compared, so the answer does not depend on the locale. Empty text is
// refused, which also catches an argument such as "=5".
bool IsIdentifier(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Gives nothing unless the whole text is a number from 1 to INT32_MAX. For "12x" stol reads 12 but
// used is 2 of 3 characters, so it is refused; "abc" makes stol throw, which ends in the same
// empty answer.
std::optional<std::int32_t> ParseDocNumber(const std::string& text) {
  try {
    std::size_t used = 0;
    const long value = std::stol(text, &used);
    if (used == text.size() && value > 0 && value <= INT32_MAX) {
      return static_cast<std::int32_t>(value);
    }
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// COLUMN=VALUE arguments, in order, with upper-cased column names checked as identifiers, so
// that nothing from the command line reaches a statement unquoted.
std::vector<std::pair<std::string, std::string>> ParseAssignments(
    const std::vector<std::string>& args, std::size_t first) {
  std::vector<std::pair<std::string, std::string>> assignments;
  std::set<std::string> seen;
  for (std::size_t i = first; i < args.size(); ++i) {
    // The first equals sign splits the argument, so a value may hold more of them: "A=b=c" gives
    // column A and value "b=c". "A=" gives an empty value, not NULL.
    const std::size_t equals = args[i].find('=');
    if (equals == std::string::npos) UsageError("expected COLUMN=VALUE, got: " + args[i]);
    const std::string column = Upper(args[i].substr(0, equals));
    if (!IsIdentifier(column)) UsageError("not a column name: " + args[i].substr(0, equals));
    // Names are compared after upper-casing, so "status=0" and "STATUS=1" clash here instead of
    // naming one column twice in the statement.
    if (!seen.insert(column).second) UsageError("column given twice: " + column);
    assignments.emplace_back(column, args[i].substr(equals + 1));
  }
  return assignments;
}

// Only the exact upper-case word becomes SQL NULL; "null" is quoted and stored as text.
std::string SqlValue(const std::string& value) {
  return value == "NULL" ? "NULL" : dmsim::SqlQuote(value);
}

// An installation that cannot be read and one that does not exist both end the command, but only
// the second gets the hint to run init.
dmsim::Installation LoadInstallation() {
  const fs::path home = dmsim::Installation::DefaultHome();
  std::optional<dmsim::Installation> installation;
  try {
    installation = dmsim::Installation::Load(home);
  } catch (const std::exception& e) {
    Fail(kExitRejected, e.what());
  }
  if (!installation) {
    Fail(kExitRejected, "no installation in " + home.string() + "; run: dmsim init");
  }
  // The move takes the installation out of the optional; returning the dereferenced optional would
  // copy it.
  return std::move(*installation);
}

// The result is a reference, so callers keep the installation in a local variable for as long as
// they use the library.
const dmsim::LibraryConfig& FindLibrary(const dmsim::Installation& installation,
                                        const std::string& name) {
  const dmsim::LibraryConfig* library = installation.FindLibrary(name);
  if (library == nullptr) Fail(kExitRejected, "no library " + name + " in this installation");
  return *library;
}

// A rejected statement throws here, so callers go on only with an accepted outcome.
dmsim::SqlOutcome Run(dmsim::LibraryDb& db, const std::string& statement) {
  dmsim::SqlOutcome outcome = db.Execute(statement);
  if (!outcome.Ok()) {
    Fail(kExitRejected,
         "error " + std::to_string(outcome.ErrNumber) + ": " + outcome.ErrDescription);
  }
  return outcome;
}

// A result is printed as tab-separated lines under a header, and the header appears even when
// there are no rows. NULL prints as nothing, so it looks the same as empty text.
void PrintOutcome(const dmsim::SqlOutcome& outcome) {
  if (!outcome.HasResult) {
    std::cout << outcome.RowsAffected << " row(s) affected\n";
    return;
  }
  for (std::size_t i = 0; i < outcome.ColumnNames.size(); ++i) {
    std::cout << (i > 0 ? "\t" : "") << outcome.ColumnNames[i];
  }
  std::cout << '\n';
  for (const auto& row : outcome.Rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      std::cout << (i > 0 ? "\t" : "") << row[i].value_or("");
    }
    std::cout << '\n';
  }
}

std::string WithPlainLineEnds(std::string text) {
  // Erasing the CR leaves the LF at the same position, where the next search starts. A CR without
  // an LF after it stays.
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
    text.erase(at, 1);
  }
  return text;
}

// The demonstration's primary library gets the system as the program's Setup menu installs it;
// the other library stays without. A failure takes the new installation away again.
void SetUpDemonstrationLibrary(const dmsim::Installation& installation,
                               platform::host::Clock& clock,
                               const dmsim::DemonstrationSetUp& set_up) {
  const std::string library = installation.Config().PrimaryLibrary;
  try {
    const dmsim::SystemSetupOutcome setup = set_up(installation, clock);
    for (const std::string& question : setup.Questions) {
      std::cout << WithPlainLineEnds(question) << " Yes\n";
    }
    for (const std::string& message : setup.Messages) {
      std::cout << WithPlainLineEnds(message) << '\n';
    }
    // Thrown inside the try so that a set-up which reports failure is cleaned up in the same way
    // as one that throws.
    if (!setup.Completed) {
      throw std::runtime_error("the system could not be set up in " + library + "; see " +
                               setup.LogFile);
    }
  } catch (const std::exception& e) {
    // The files go before Fail throws; left in place, they would make the next init refuse to run
    // without --force.
    installation.RemoveFiles();
    Fail(kExitRejected, e.what());
  }
  for (const dmsim::LibraryConfig& lib : installation.Config().Libraries) {
    if (lib.Name != library) {
      std::cout << lib.Name
                << " is left without the system: set it up from the program's Setup menu.\n";
    }
  }
}

int Init(const std::vector<std::string>& args, platform::host::Clock& clock,
         const dmsim::DemonstrationSetUp& set_up) {
  bool demo = false;
  bool force = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--demo") {
      demo = true;
    } else if (args[i] == "--force") {
      force = true;
    } else {
      UsageError("unknown option " + args[i]);
    }
  }
  const fs::path home = dmsim::Installation::DefaultHome();
  // Nothing is created yet: this object supplies the standard paths for the checks and the removal
  // below.
  const dmsim::Installation fresh(home, dmsim::StandardConfig(home));
  bool exists = fs::exists(fresh.ConfigPath());
  for (const dmsim::LibraryConfig& lib : fresh.Config().Libraries) {
    // A library file without a config counts as an installation too, so leftovers are not
    // overwritten unasked.
    exists = exists || fs::exists(lib.FilePath);
  }
  if (exists && !force) {
    Fail(kExitRejected, "an installation already exists in " + home.string() +
                            " (dmsim init --force replaces it)");
  }
  if (exists) {
    try {
      // The old config may list other libraries than the standard one, so its own files are
      // removed first. The removal through fresh then clears the standard paths, even when the old
      // config could not be read.
      if (auto old = dmsim::Installation::Load(home)) old->RemoveFiles();
    } catch (const std::exception&) {
      // An unreadable config is replaced like any other.
    }
    fresh.RemoveFiles();
  }
  const dmsim::Installation installation = dmsim::CreateInstallation(home, demo, &clock);
  std::cout << "Created " << (demo ? "a demonstration" : "an") << " installation in "
            << home.string() << '\n';
  if (demo) SetUpDemonstrationLibrary(installation, clock, set_up);
  return kExitOk;
}

int Libraries(const std::vector<std::string>& args) {
  if (args.size() != 1) UsageError("libraries takes no arguments");
  const dmsim::Installation installation = LoadInstallation();
  for (const dmsim::LibraryConfig& lib : installation.Config().Libraries) {
    std::cout << lib.Name << '\t' << lib.EngineCode << '\t' << lib.Owner << '\n';
  }
  return kExitOk;
}

int Sql(const std::vector<std::string>& args, platform::host::Clock& clock) {
  if (args.size() != 3) UsageError("sql takes a library and one statement");
  const dmsim::Installation installation = LoadInstallation();
  dmsim::LibraryDb db(FindLibrary(installation, args[1]), &clock);
  PrintOutcome(Run(db, args[2]));
  return kExitOk;
}

// A DM user's change of a profile: the DM stamps both edit dates, which is what the system's
// triggers look at.
int Edit(const std::vector<std::string>& args, platform::host::Clock& clock) {
  // Four arguments mean at least one assignment, so the SET list is never empty and the date
  // stamps can start with a comma.
  if (args.size() < 4) UsageError("edit takes a library, a document number and COLUMN=VALUE");
  const std::optional<std::int32_t> doc_number = ParseDocNumber(args[2]);
  if (!doc_number) UsageError("not a document number: " + args[2]);
  const auto assignments = ParseAssignments(args, 3);

  const dmsim::Installation installation = LoadInstallation();
  dmsim::LibraryDb db(FindLibrary(installation, args[1]), &clock);
  std::string statement = "UPDATE " + db.Config().Owner + ".PROFILE SET ";
  std::set<std::string> given;
  for (const auto& [column, value] : assignments) {
    statement += (given.empty() ? "" : ", ") + column + " = " + SqlValue(value);
    given.insert(column);
  }
  for (const char* stamp : {"LAST_EDIT_DATE", "LAST_PRF_EDIT_DATE"}) {
    // A stamp the user gave is left out here, since SQL Server rejects a column set twice. For
    // example, "edit LIB1 5 author=NULL" sets AUTHOR = NULL and both stamps where DOCNUMBER = 5.
    if (given.count(stamp) == 0) statement += std::string(", ") + stamp + " = GETUTCDATE()";
  }
  statement += " WHERE DOCNUMBER = " + std::to_string(*doc_number);
  const dmsim::SqlOutcome outcome = Run(db, statement);
  // An UPDATE that matches no row is no error to the server, so the missing document is reported
  // here.
  if (outcome.RowsAffected == 0) {
    Fail(kExitRejected, "no document " + args[2] + " in library " + args[1]);
  }
  PrintOutcome(outcome);
  return kExitOk;
}

// A DM user's new profile: new SYSTEM_ID and DOCNUMBER from the key counter unless given,
// status 0, public, both edit dates stamped.
int Add(const std::vector<std::string>& args, platform::host::Clock& clock) {
  if (args.size() < 3) UsageError("add takes a library and COLUMN=VALUE...");
  auto assignments = ParseAssignments(args, 2);
  // The pointer goes into assignments and the appends below can invalidate it, so it is used at
  // once and never kept.
  auto find = [&assignments](const std::string& column) -> std::string* {
    for (auto& [name, value] : assignments) {
      if (name == column) return &value;
    }
    return nullptr;
  };

  const dmsim::Installation installation = LoadInstallation();
  dmsim::LibraryDb db(FindLibrary(installation, args[1]), &clock);
  // NextKey answers 0 when it has no key, and the command stops before a row is inserted with it.
  auto take_key = [&db]() {
    const std::int32_t key = db.NextKey();
    if (key == 0) Fail(kExitRejected, "no new key could be had from SYSTEMKEY");
    return std::to_string(key);
  };
  // A column given as NULL counts as given and gets no default. When neither number is given, each
  // comes from its own NextKey call.
  if (find("SYSTEM_ID") == nullptr) assignments.emplace_back("SYSTEM_ID", take_key());
  if (find("DOCNUMBER") == nullptr) assignments.emplace_back("DOCNUMBER", take_key());
  if (find("STATUS") == nullptr) assignments.emplace_back("STATUS", "0");
  if (find("DEFAULT_RIGHTS") == nullptr) assignments.emplace_back("DEFAULT_RIGHTS", "0");

  std::string columns;
  std::string values;
  for (const auto& [column, value] : assignments) {
    columns += (columns.empty() ? "" : ", ") + column;
    values += (values.empty() ? "" : ", ") + SqlValue(value);
  }
  for (const char* stamp : {"LAST_EDIT_DATE", "LAST_PRF_EDIT_DATE"}) {
    if (find(stamp) != nullptr) continue;
    columns += std::string(", ") + stamp;
    // Appended directly because SqlValue would quote the function call and turn it into text.
    values += ", GETUTCDATE()";
  }
  Run(db,
      "INSERT INTO " + db.Config().Owner + ".PROFILE (" + columns + ") VALUES (" + values + ")");
  // Both lookups succeed, because the lines above added whichever number was not given.
  std::cout << "DOCNUMBER\tSYSTEM_ID\n" << *find("DOCNUMBER") << '\t' << *find("SYSTEM_ID") << '\n';
  return kExitOk;
}

int Dispatch(const std::vector<std::string>& args, platform::host::Clock& clock,
             const dmsim::DemonstrationSetUp& set_up) {
  if (args.empty()) UsageError("no command");
  const std::string& command = args[0];
  if (command == "init") return Init(args, clock, set_up);
  if (command == "libraries") return Libraries(args);
  if (command == "sql") return Sql(args, clock);
  if (command == "edit") return Edit(args, clock);
  if (command == "add") return Add(args, clock);
  if (command == "help" || command == "--help" || command == "-h") {
    std::cout << kUsage;
    return kExitOk;
  }
  // UsageError does not return, so no exit status is needed after it. Asking for help, by
  // contrast, prints the same text to standard output with status 0.
  UsageError("unknown command " + command);
}

}  // namespace

namespace dmsim {

int RunCommand(const std::vector<std::string>& args, platform::host::Clock& clock,
               const DemonstrationSetUp& set_up) {
  try {
    return Dispatch(args, clock, set_up);
  } catch (const CommandFailure& failure) {
    std::cerr << "dmsim: " << failure.Message << '\n';
    return failure.ExitStatus;
  } catch (const std::exception& e) {
    std::cerr << "dmsim: " << e.what() << '\n';
    return kExitRejected;
  }
}

}  // namespace dmsim
