#pragma once

// A table of the server's documented outcomes, each row's statement sent through the passthrough,
// as the body of a trigger that an INSERT into DOCSADM.TRIG fires, or through a second connection
// whose login reads dates day first. The tables the rows need (TRIG among them) are made first.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <tuple>

#include "dmsim/server/library_db.h"
#include "support/dm_fixture.h"

enum class Sent { Passthrough, InTrigger, DayFirstLogin };

template <typename Case>
class SentStatementCases : public testing::TestWithParam<std::tuple<Case, Sent>> {
 protected:
  explicit SentStatementCases(std::span<const char* const> tables) : lib(fx.AddLibrary("LIB1")) {
    for (const char* statement : tables) {
      const dmsim::SqlOutcome made = lib.Sql(statement);
      EXPECT_TRUE(made.Ok()) << statement << ": " << made.ErrDescription;
    }
  }

  dmsim::SqlOutcome Send(const std::string& statement, Sent sent) {
    if (sent == Sent::Passthrough) return lib.Sql(statement);
    if (sent == Sent::DayFirstLogin) {
      dmsim::LibraryConfig config = lib.Config();
      config.DateFormat = "dmy";
      dmsim::LibraryDb login(config, &fx.Clock());
      return login.Execute(statement);
    }
    const dmsim::SqlOutcome created =
        lib.Sql("CREATE TRIGGER DOCSADM.TRIG_RUN ON DOCSADM.TRIG FOR INSERT AS\r\n" + statement);
    EXPECT_TRUE(created.Ok()) << created.ErrDescription;
    return lib.Sql("INSERT INTO DOCSADM.TRIG VALUES (1)");
  }

  testsupport::DmFixture fx;
  testsupport::LibraryFixture& lib;
};

// The row's name; a trigger's run adds "_in_a_trigger".
template <typename Case>
std::string SentCaseName(const testing::TestParamInfo<std::tuple<Case, Sent>>& info) {
  return std::string(std::get<0>(info.param).name) +
         (std::get<1>(info.param) == Sent::InTrigger ? "_in_a_trigger" : "");
}
