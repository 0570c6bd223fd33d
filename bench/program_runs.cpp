/*
 * Gives each simulated workstation a folder of its own under the shared installation, runs
 * programs in such an environment, and checks in the database what they achieved. The environment
 * ties the pieces together: settings, state and meter file all lie under home/name, so
 * workstations running at once share only the installation. The securing check relies on a
 * counting trigger that has to be in place before the first program starts.
 */
#include "program_runs.h"

#include <QProcess>

#include "host/qt_settings_store.h"

namespace benchsupport {

std::filesystem::path MeterFile(const std::filesystem::path& home, const std::string& name) {
  return home / name / "meter";
}

QProcessEnvironment WorkstationEnvironment(const std::filesystem::path& home,
                                           const std::string& name,
                                           const std::string& round_trip_ms) {
  const std::filesystem::path own = home / name;
  std::filesystem::create_directories(own);
  // The log goes to the workstation's folder; the notice of a first start has been read.
  host::QtSettingsStore settings(own / "config" / "stockade");
  // Written into the folder that XDG_CONFIG_HOME names below, so the store and that variable must
  // keep pointing to the same place.
  settings.SaveSetting("Stockade for rUDEZ", "General", "LogFile", (own / "Stockade.LOG").string());
  settings.SaveSetting("Stockade for rUDEZ", "Messages", "Check parameters", "1");

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DMSIM_HOME", QString::fromStdString(home.string()));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString((own / "config").string()));
  env.insert("XDG_STATE_HOME", QString::fromStdString((own / "state").string()));
  env.insert("COMPUTERNAME", QString::fromStdString(name));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("DMSIM_METER_FILE", QString::fromStdString(MeterFile(home, name).string()));
  // A delay inherited from the caller's own environment would otherwise apply even when
  // round_trip_ms is empty.
  env.remove("DMSIM_ROUND_TRIP_MS");
  if (!round_trip_ms.empty()) {
    env.insert("DMSIM_ROUND_TRIP_MS", QString::fromStdString(round_trip_ms));
  }
  return env;
}

std::optional<std::string> RunToEnd(const std::string& program, const QStringList& arguments,
                                    const QProcessEnvironment& env, int timeout_seconds,
                                    std::string& problem) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(QString::fromStdString(program), arguments);
  // False on a timeout and also when the program could not be started; errorString tells which.
  // The error text is taken before the kill, which would change it, and the second wait lets the
  // process end before its QProcess is destroyed.
  if (!process.waitForFinished(timeout_seconds * 1000)) {
    problem = program + ": " + process.errorString().toStdString();
    process.kill();
    process.waitForFinished();
    return std::nullopt;
  }
  // A crashed process has no meaningful exit code, so the exit status is tested as well.
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    problem = program + " ended with exit code " + std::to_string(process.exitCode()) + "\n" +
              process.readAllStandardError().toStdString();
    return std::nullopt;
  }
  return process.readAllStandardOutput().toStdString();
}

void CountSecurings(testsupport::LibraryFixture& lib) {
  // The primary key is what ON CONFLICT works on: a document's first activity entry inserts TIMES
  // 1, a second raises it to 2. The trigger body names its table without the schema because SQLite
  // accepts no qualified name there.
  lib.Exec("CREATE TABLE DOCSADM.BENCH_SECURED (DOCNUMBER INTEGER PRIMARY KEY, TIMES INTEGER)");
  lib.Exec(
      "CREATE TRIGGER DOCSADM.BENCH_SECURED_COUNT AFTER INSERT ON ACTIVITYLOG BEGIN "
      "INSERT INTO BENCH_SECURED (DOCNUMBER, TIMES) VALUES (NEW.DOCNUMBER, 1) "
      "ON CONFLICT (DOCNUMBER) DO UPDATE SET TIMES = TIMES + 1; END");
}

// Needs the table from CountSecurings. A document never secured only lowers the first count, while
// one secured twice also shows in the second: 10,000 documents with one done twice give 9,999 and
// 1.
std::string SecuredOnceProblem(testsupport::LibraryFixture& lib, int documents) {
  const std::string left = lib.Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING");
  const std::string secured = lib.Scalar(
      "SELECT COUNT(*) FROM DOCSADM.PROFILE AS P JOIN DOCSADM.BENCH_SECURED AS B "
      "ON B.DOCNUMBER = P.DOCNUMBER WHERE B.TIMES = 1");
  const std::string repeated =
      lib.Scalar("SELECT COUNT(*) FROM DOCSADM.BENCH_SECURED WHERE TIMES > 1");
  if (left != "0") return left + " queue rows left";
  if (secured != std::to_string(documents) || repeated != "0") {
    return secured + " of " + std::to_string(documents) + " documents secured once, " + repeated +
           " more than once";
  }
  return {};
}

}  // namespace benchsupport
