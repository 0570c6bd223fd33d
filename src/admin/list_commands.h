#pragma once

// Pieces the row commands of the administration list windows share.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "admin/admin_list.h"

namespace stockade {

class Session;

// The longest list of numbers one `IN (...)` of a row command carries.
inline constexpr std::size_t kNumbersPerStatement = 500;

// The document number a row shows in a column (0-based; the row's own text is column 0), read as
// the decimal number its text begins with; 0 when the column is missing or the number is not a
// document number.
std::int32_t RowNumber(const AdminListRow& row, int column);

// The numbers as comma-separated lists ("205, 101") of at most per_list numbers each, in order.
std::vector<std::string> NumberLists(const std::vector<std::int32_t>& numbers,
                                     std::size_t per_list = kNumbersPerStatement);

// The hourglass, and one yield so that it shows before the work blocks the window.
void BeginListWork(Session& s);

// Shows the DM profile dialog of a document of the current library through a profile object of
// the caller's own, closed once the dialog is closed; the securing run's current profile is
// never touched. A profile the DM cannot deliver shows nothing.
void DisplayOwnProfile(Session& s, std::int32_t doc_number);

}  // namespace stockade
