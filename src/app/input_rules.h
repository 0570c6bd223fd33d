#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace stockade {

// The loop delay, retry count and batch size boxes when the focus leaves them: the absolute value
// of the number, to the nearest whole number ("-5" 5, "3.7" 4, "1 0" 10). Nothing when the entry
// is refused: it is no number in full ("7 sec", "1,5", "abc", an empty box) or its whole number
// lies above `max`; the box then keeps its last good value.
std::optional<std::string> WholeNumberEntry(std::string_view text, double max);

// The pause start and end boxes when the focus leaves them: a time of day "HH:MM". Three or four
// digits are hours and minutes ("930" and "0930" 09:30, "1730" 17:30). Any other entry is cut to
// five characters, padded with leading zeros to five, and read as the hours in its first two and
// the minutes in its last two characters, the middle one dropped ("9:30" and "9.30" 09:30, "7"
// 00:07, "" 00:00). Nothing when that forms no time of day (letters, a sign, an hour above 23,
// minutes above 59, "2400"): the entry is refused and the box keeps its last good value.
std::optional<std::string> PauseTimeEntry(std::string_view text);

}  // namespace stockade
