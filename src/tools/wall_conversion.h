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
  // A row of SECURE_VALUES whose ids are numbers.
  struct SourceRow {
    std::int32_t Client = 0;
    std::int32_t Matter = 0;
    std::int32_t Group = 0;
    std::string Rights;
    std::string Access;
  };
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
  // The parts the statements of one wall share.
  struct WallStatementParts {
    std::string Item;         // THING
    std::string StoredName;   // "[OWNER].CLIENT" or "[OWNER].MATTER"
    std::string NameLiteral;  // the stored name as a quoted value
    std::string OfWall;       // "THING = <item> AND TABLE_NAME "
    bool LinkColumns = false;
  };
  struct ConversionTally {
    std::int64_t Items = 0;
    std::int64_t Walls = 0;
    std::int64_t Documents = 0;
  };

  void Convert();
  // The rows of SECURE_VALUES, those with an id that is empty or not a number logged and left out.
  std::vector<SourceRow> ReadSourceRows();
  // The walls the rows make, in the order of their first rows.
  std::vector<TargetWall> GatherWalls(const std::vector<SourceRow>& rows);
  // Writes every wall once its last row has been met, showing the progress through the rows.
  void WriteWalls(std::size_t row_count, const std::vector<TargetWall>& walls, RowRewrite& rewrite,
                  ConversionTally& tally);
  // Brings one wall to the rows the conversion makes; true when it got there.
  bool WriteWall(const TargetWall& wall, RowRewrite& rewrite, ConversionTally& tally);
  // The wall's rows as they stand; nothing when they could not be read.
  std::optional<std::vector<StandingRows>> ReadStandingRows(const TargetWall& wall,
                                                            const WallStatementParts& parts);
  // Writes the rows the wall lacks, denies first; false when one could not be written.
  static bool WriteMissingRows(const TargetWall& wall, const WallStatementParts& parts,
                               const std::vector<StandingRows>& standing, RowRewrite& rewrite,
                               ConversionTally& tally);
  // Removes the rows the wall no longer wants, denies last; false when a removal was refused.
  static bool RemoveUnwantedRows(const WallStatementParts& parts,
                                 std::vector<StandingRows>& standing, RowRewrite& rewrite);
  // Leaves one copy of each row the wall wants; false when a reduction was refused.
  static bool ReduceRepeatedRows(const TargetWall& wall, const WallStatementParts& parts,
                                 const std::vector<StandingRows>& standing, RowRewrite& rewrite);
  // The copies without a link of a row the wall wants, as they stand.
  static std::int64_t PlainCopies(const std::vector<StandingRows>& standing,
                                  const std::pair<std::int32_t, std::int32_t>& wanted);
  // Logs that the wall was left part-way; false.
  bool LeftUnfinished(const TargetWall& wall, const std::string& what);
  // Queues the wall's documents again, sparing the rows a workstation holds.
  void QueueDocuments(const TargetWall& wall, RowRewrite& rewrite, ConversionTally& tally);

  Session& m_session;
};

}  // namespace stockade
