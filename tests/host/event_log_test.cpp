/*
 * Checks how event log entries are laid out and where the log file lies by default. One test
 * writes through two HostEventLog objects in turn and compares the end of each line read back; the
 * other varies XDG_STATE_HOME under a fixed HOME.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "host/host_event_log.h"
#include "scoped_env.h"

namespace host {
namespace {

using platform::host::EventType;

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(HostEventLogTest, AppendsOneEntryPerLineToItsFile) {
  QTemporaryDir dir;
  // Neither subfolder exists yet, so the log has to create both.
  const std::filesystem::path file =
      std::filesystem::path(dir.path().toStdString()) / "state" / "stockade" / "events.log";
  {
    HostEventLog log(file);
    EXPECT_FALSE(log.UsesSyslog());
    log.WriteEntry("Stockade for rUDEZ", "Started", EventType::Information);
  }
  HostEventLog log(file);  // a later run appends
  log.WriteEntry("Stockade for rUDEZ", "Run failed:\nline two\r\nline three", EventType::Error);
  log.WriteEntry("Admin", "Check settings", EventType::Warning);

  std::istringstream lines(ReadAll(file));
  std::string line;
  // The second message, three lines long, becomes one entry line and two lines led by a tab. A \r
  // left over from the \r\n after "line two" would spoil that match.
  const char* expected_tails[] = {" Information Stockade for rUDEZ: Started",
                                  " Error Stockade for rUDEZ: Run failed:", "\tline two",
                                  "\tline three", " Warning Admin: Check settings"};
  for (const char* tail : expected_tails) {
    ASSERT_TRUE(std::getline(lines, line)) << tail;
    // Guards the substr below, whose start would wrap round for a line shorter than its tail.
    ASSERT_GE(line.size(), std::string(tail).size());
    EXPECT_EQ(line.substr(line.size() - std::string(tail).size()), tail);
    if (tail[0] != '\t') {
      EXPECT_EQ(line[4], '-') << line;  // starts with the date
    }
  }
  EXPECT_FALSE(std::getline(lines, line));
}

TEST(HostEventLogTest, DefaultFileFollowsTheStateFolder) {
  const struct {
    // Only the absolute folder is used; no value, an empty one and a relative one fall back to
    // .local/state under HOME.
    std::optional<QByteArray> state;
    const char* expected;
  } cases[] = {
      {QByteArray("/tmp/xdg-state"), "/tmp/xdg-state/stockade/events.log"},
      {std::nullopt, "/home/tester/.local/state/stockade/events.log"},
      {QByteArray(""), "/home/tester/.local/state/stockade/events.log"},
      {QByteArray("relative/dir"), "/home/tester/.local/state/stockade/events.log"},
  };
  hosttest::ScopedEnv home("HOME", QByteArray("/home/tester"));
  for (const auto& c : cases) {
    hosttest::ScopedEnv state("XDG_STATE_HOME", c.state);
    EXPECT_EQ(HostEventLog::DefaultFilePath(), std::filesystem::path(c.expected));
  }
}

}  // namespace
}  // namespace host
