#include "engine/securing_engine.h"

namespace stockade {

SecuringEngine::SecuringEngine(Session& session, SecurityWriters& writers)
    : m_session(session), m_writers(writers) {}

SecuringEngine::~SecuringEngine() = default;

std::string SecuringEngine::BuildSQLStmt(const std::string&) { return {}; }

bool SecuringEngine::ReAssignRights(const std::string&, std::int32_t, const std::string&) {
  NoRetryUpdate = 0;
  return false;
}

ClearanceOutcome SecuringEngine::SetClearance(std::int32_t) {
  return ClearanceOutcome::NotApplicable;
}

bool SecuringEngine::ReassignFilePart(std::int32_t) { return false; }

}  // namespace stockade
