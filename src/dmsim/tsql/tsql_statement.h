#pragma once

// Inside the runner: a statement of a program as it is prepared (tsql_preparation.cpp) and kept
// with the program for its runs.

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dmsim/rewriter/sql_rewriter.h"
#include "dmsim/sql/sql_functions.h"
#include "dmsim/tsql/tsql_runner.h"

namespace dmsim::tsql {

struct PreparedProgram::Statement {
  sqlite3_stmt* Stmt = nullptr;
  std::vector<int> Params;
  sql::StepKind Kind = sql::StepKind::Query;
  sql::Dml Change = sql::Dml::None;
  std::string Table;
  std::int64_t Schema = -1;
  // A cursor's query that reads only rows which cannot change while the program runs (a
  // trigger's INSERTED and DELETED) and calls no function: its rows are the same whenever they
  // are read, so the cursor reads them from SQLite as it fetches instead of copying them all
  // when it opens.
  bool ReadsFixedRows = false;
  // A pure statement (IsPureQuery) keeps its last few answers by the values of its parameters;
  // a run with values seen before takes the answer SQLite gave them. Errors are never kept.
  // Statements of one text with the same variables as parameters (the same assignment twice in
  // a body) keep their answers together.
  bool Pure = false;
  struct Answer {
    std::vector<sql::SqlValue> Params;
    sql::SqlValue First;
    std::int64_t Rows = 0;
  };
  struct Memory {
    static constexpr std::size_t kAnswers = 4;
    std::vector<Answer> Answers;
    std::size_t NextAnswer = 0;  // the one replaced next once all are taken
    // Answers that do not come back (a parameter that differs on every row) are not kept for a
    // while, which spares comparing and copying values for nothing.
    static constexpr int kTrial = 64;   // runs judged at a time
    static constexpr int kRest = 1024;  // runs without keeping answers after a trial without use
    int TrialRuns = 0;
    int TrialHits = 0;
    int Resting = 0;

    // Whether this run may use and keep answers.
    bool Remembers() {
      if (Resting == 0) return true;
      --Resting;
      return false;
    }
    void Judge(bool hit) {
      TrialHits += hit ? 1 : 0;
      if (++TrialRuns < kTrial) return;
      if (TrialHits == 0) Resting = kRest;
      TrialRuns = TrialHits = 0;
    }
  };
  std::shared_ptr<Memory> Kept;  // a pure statement's answers

  ~Statement() { sqlite3_finalize(Stmt); }

  // A pure statement's answers: those of another statement of the program with the same SQLite
  // text (`sql`) and parameters, prepared for the same schema, or new ones.
  void KeepAnswersWith(const std::vector<std::unique_ptr<Statement>>& statements,
                       const std::string& sql);
};

}  // namespace dmsim::tsql
