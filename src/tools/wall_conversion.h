#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace stockade {

class Session;

// "Convert Security_Values": turns the rows of the older wall table SECURE_VALUES (one row per
// client or matter and trustee, rights as a text) into STOCKADE_LINK walls, one per client or
// matter, and queues the documents of every wall it writes. SECURE_VALUES is only read.
class WallConversion {
 public:
  explicit WallConversion(Session& session) : m_session(session) {}

  // The menu command: refused while a securing run is busy; otherwise the chosen library, the
  // set-up check, the test for SECURE_VALUES and the conversion.
  void MNStockadeConvertVeldrun_Click();

  // The ACCESSRIGHTS a row's texts stand for; nothing for a rights text the conversion does not
  // know (the row then takes the value of the row before it).
  static std::optional<std::int32_t> RightsValue(const std::string& security_rights,
                                                 const std::string& security_access);

 private:
  void Convert();

  Session& m_session;
};

}  // namespace stockade
