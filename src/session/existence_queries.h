#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace stockade {

class Session;

// The answer of an existence test that may not be able to tell.
enum class TableAnswer { Exists, Missing, Unknown };

// The shared existence and count queries of the current library. Their own statements stay out
// of the log: Verbose Logging is suspended while they run.
class ExistenceQueries {
 public:
  explicit ExistenceQueries(Session& session) : m_session(session) {}

  // True when the current library has the table; false also when the test failed.
  bool TableExists(const std::string& table_name);
  // Exists or Missing as the catalogue says, Unknown when the test itself failed. Callers that
  // would drop or create a table act only on a definite answer.
  TableAnswer TableExistence(const std::string& table_name);
  // STOCKADE_LINK rows, of one TABLE_NAME and of one THING where they are given, of any
  // otherwise; 0 with an Error line when the library is not set up.
  std::int32_t CountLinkRows(const std::optional<std::string>& table_name = std::nullopt,
                             std::optional<std::int32_t> thing = std::nullopt);
  // NEEDS_SECURING rows of the profile table, of one STATUS where it is given, of any otherwise;
  // 0 without a query when the library is not set up.
  std::int32_t CountQueueRows(std::optional<std::int32_t> status = std::nullopt);

  // The statements, by engine code.
  static std::string TableExistsStatement(std::int32_t engine, const std::string& table_name);
  static std::string CountLinkRowsStatement(const std::optional<std::string>& table_name,
                                            std::optional<std::int32_t> thing);
  static std::string CountQueueRowsStatement(std::optional<std::int32_t> status);

 private:
  Session& m_session;
};

}  // namespace stockade
