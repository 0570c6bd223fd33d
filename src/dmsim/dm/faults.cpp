/*
 * Copies the switch named in DMSIM_FAULTS into the given Faults, leaving the other switches as
 * they were.
 */
#include "dmsim/dm/faults.h"

#include <cstdlib>

namespace dmsim {

void SetFaultsFromEnvironment(Faults& faults) {
  const char* text = std::getenv("DMSIM_FAULTS");
  if (text == nullptr) return;
  const std::string settings = text;
  for (std::size_t begin = 0; begin <= settings.size();) {
    std::size_t end = settings.find(';', begin);
    // The last setting needs no semicolon: end becomes the text's size, begin moves one past it
    // and the loop stops.
    if (end == std::string::npos) end = settings.size();
    const std::string setting = settings.substr(begin, end - begin);
    const std::size_t equals = setting.find('=');
    if (equals != std::string::npos && setting.substr(0, equals) == "ColumnNameRaisesContaining") {
      faults.ColumnNameRaisesContaining = setting.substr(equals + 1);
    }
    begin = end + 1;
  }
}

}  // namespace dmsim
