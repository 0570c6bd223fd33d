#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace stockade {

class RowRewrite;
class Session;

// "Convert Security_Values": turns the rows of the older wall table SECURE_VALUES (one row per
// client or matter and trustee, rights as a text) into STOCKADE_LINK walls, one per client or
// matter, and queues the documents of every wall it writes. SECURE_VALUES is only read.
//
// A wall is changed as a difference: the rows it lacks are written first (denies before grants),
// and only then do the rows it no longer wants go, so the wall loses nothing at any moment and a
// conversion stopped part-way is finished by the next one. Its documents are queued once the wall
// is complete, sparing the queue rows a workstation holds.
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
  // A wall as the conversion makes it.
  struct TargetWall {
    std::string Table;  // "CLIENT" or "MATTER"
    std::int32_t Item = 0;
    // (PERSONORGROUP, ACCESSRIGHTS), the option rows first, each once.
    std::vector<std::pair<std::int32_t, std::int32_t>> Rows;
    std::vector<std::int32_t> Clients;  // whose documents it queues
    std::size_t LastRow = 0;            // its last row in the row list
  };
  // One set of rows of a wall as they stand, by value and stored TABLE_NAME.
  struct StandingRows {
    std::string PersonOrGroup;
    std::string AccessRights;
    std::string TableName;
    std::int64_t Copies = 0;
    std::int64_t Plain = 0;  // of them, those without a link
    bool Wanted = false;     // a row the conversion makes
  };
  struct ConversionTally {
    std::int64_t Items = 0;
    std::int64_t Walls = 0;
    std::int64_t Documents = 0;
  };

  void Convert();
  // Brings one wall to the rows the conversion makes; true when it got there.
  bool WriteWall(const TargetWall& wall, RowRewrite& rewrite, ConversionTally& tally);
  // Queues the wall's documents again, sparing the rows a workstation holds.
  void QueueDocuments(const TargetWall& wall, RowRewrite& rewrite, ConversionTally& tally);

  Session& m_session;
};

}  // namespace stockade
