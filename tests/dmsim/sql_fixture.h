#pragma once

// A library database in a temporary folder, for the SQL dialect engine's tests.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dmsim/server/library_db.h"
#include "support/fake_clock.h"

namespace dmsim_test {

using Rows = std::vector<std::vector<std::string>>;

inline const char* kNull = "<NULL>";

inline dmsim::LibraryConfig MakeLibraryConfig(const std::filesystem::path& file) {
  dmsim::LibraryConfig config;
  config.Name = "LIB1";
  config.Owner = "DOCSADM";
  config.DatabaseName = "LIB1DB";
  config.FilePath = file.string();
  return config;
}

class SqlFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string leaf = "dmsim_sql_" + std::to_string(::getpid()) + "_" + info->test_suite_name() +
                       "_" + info->name();
    for (char& c : leaf) {
      if (c == '/') c = '_';
    }
    m_dir = std::filesystem::temp_directory_path() / leaf;
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    m_db = std::make_unique<dmsim::LibraryDb>(MakeLibraryConfig(File()), &m_clock,
                                              dmsim::LibraryFile::Create);
  }

  void TearDown() override {
    m_db.reset();
    std::filesystem::remove_all(m_dir);
  }

  std::filesystem::path File() const { return m_dir / "lib1.sqlite"; }

  dmsim::LibraryDb& Db() { return *m_db; }

  // Runs SQLite SQL for a fixture; fails the test when it is rejected.
  void Native(const std::string& sql) {
    const dmsim::SqlOutcome outcome = m_db->ExecuteNative(sql);
    ASSERT_TRUE(outcome.Ok()) << outcome.ErrDescription << "\n" << sql;
  }

  // Runs a server statement that must be accepted.
  dmsim::SqlOutcome Run(const std::string& statement) {
    dmsim::SqlOutcome outcome = m_db->Execute(statement);
    EXPECT_TRUE(outcome.Ok()) << outcome.ErrDescription << "\n" << statement;
    return outcome;
  }

  // The rows of an accepted statement, NULL as kNull.
  Rows Query(const std::string& statement) { return RowsOf(Run(statement)); }

  static Rows RowsOf(const dmsim::SqlOutcome& outcome) {
    Rows rows;
    for (const auto& row : outcome.Rows) {
      std::vector<std::string> values;
      for (const auto& value : row) values.push_back(value ? *value : kNull);
      rows.push_back(values);
    }
    return rows;
  }

  // The single value of a one-row, one-column result.
  std::string Scalar(const std::string& statement) {
    const Rows rows = Query(statement);
    if (rows.size() != 1 || rows[0].size() != 1) {
      ADD_FAILURE() << "expected one value from: " << statement;
      return "";
    }
    return rows[0][0];
  }

  // The queue table exactly as the installation creates it.
  static std::string NeedsSecuringCreate() {
    return "CREATE TABLE DOCSADM.NEEDS_SECURING \r\n(TABLE_NAME Varchar(32) NULL,\r\n"
           "LOCKED_BY Varchar(32) NULL,\r\nSID Int NULL,\r\nRETRY_COUNT Int NULL,\r\n"
           "STATUS Int NULL,\r\nDOCSTATUS Int NULL,\r\nLOCK_TIME DateTime NULL,\r\n"
           "LAST_UPDATE DateTime NULL) ";
  }

  testsupport::FakeClock m_clock{{2024, 1, 5, 10, 0, 0, 0}};
  std::filesystem::path m_dir;
  std::unique_ptr<dmsim::LibraryDb> m_db;
};

}  // namespace dmsim_test
