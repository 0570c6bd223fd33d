#pragma once

// The queue driver's own claim and read-back statements for the SQL Server engine, with the
// schema owner put in as the SQL gateway puts it in, so that these tests run the system's text.

#include <string>

#include "run/run_statements.h"
#include "session/sql_gateway.h"

namespace dmsim_test {

struct ClaimOptions {
  std::string Machine = "M";
  int BatchSize = 50;
  bool ProfileClaim = true;  // false: the plain claim
  bool Descending = false;
  bool Odd = false;
};

inline std::string WithOwner(const std::string& statement, const std::string& owner) {
  return stockade::SqlGateway::SubstituteOwner(statement, owner);
}

inline std::string ClaimStatement(const ClaimOptions& o, const std::string& owner = "DOCSADM") {
  stockade::ClaimParams params;
  params.Engine = 1;  // SQL Server
  params.Machine = o.Machine;
  params.BatchSize = o.BatchSize;
  params.Descending = o.Descending;
  params.Parity = o.Odd ? stockade::SidParity::Odd : stockade::SidParity::Any;
  return WithOwner(o.ProfileClaim ? stockade::ProfileClaimStatement(params)
                                  : stockade::PlainClaimStatement(params),
                   owner);
}

inline std::string ReadBackStatement(const std::string& machine,
                                     const std::string& owner = "DOCSADM") {
  return WithOwner(stockade::ReadBackStatement(machine, false), owner);
}

}  // namespace dmsim_test
