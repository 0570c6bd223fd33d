/*
 * Supplies the small steps that row commands share: reading a document number from a row, cutting
 * numbers into lists for SQL, showing the hourglass and opening a profile dialog.
 */
#include "admin/list_commands.h"

#include <cmath>
#include <limits>

#include "session/session.h"
#include "session/skipping.h"
#include "session/text_util.h"

namespace stockade {

std::int32_t RowNumber(const AdminListRow& row, int column) {
  if (column < 0) return 0;
  // Halves round away from zero: 0.5 becomes 1 and passes the test below, 0.4 becomes 0 and is
  // refused.
  const double value = std::round(NumericValue(row.Cell(static_cast<std::size_t>(column))));
  // Only a whole number a document can carry goes into a statement.
  if (!std::isfinite(value) || value < 1 || value > std::numeric_limits<std::int32_t>::max()) {
    return 0;
  }
  return static_cast<std::int32_t>(value);
}

std::vector<std::string> NumberLists(const std::vector<std::int32_t>& numbers,
                                     std::size_t per_list) {
  std::vector<std::string> lists;
  // Guards the modulo below against division by zero.
  if (per_list == 0) per_list = 1;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // With per_list 2, the numbers 5, 6, 7 give "5, 6" and "7"; no numbers give no list.
    if (i % per_list == 0) {
      lists.emplace_back();
    } else {
      lists.back() += ", ";
    }
    lists.back() += std::to_string(numbers[i]);
  }
  return lists;
}

void BeginListWork(Session& s) {
  s.Ui().SetMousePointer(platform::ui::MousePointer::Hourglass);
  s.Ui().Yield();
}

void DisplayOwnProfile(Session& s, std::int32_t doc_number) {
  std::shared_ptr<platform::dm::DmProfile> profile;
  Skipping([&] {
    if (s.Dm.LibObject) profile = s.Dm.LibObject->GetProfile(doc_number);
  });
  if (!profile) return;
  Skipping([&] { profile->Display(0); });
  // Skipped separately from Display, so a failing dialog still leads to the close.
  Skipping([&] { profile->Close(); });
}

}  // namespace stockade
