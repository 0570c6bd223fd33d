#pragma once

#include <set>
#include <sstream>
#include <string>

#include "session/session_state.h"
#include "session/text_util.h"

namespace testsupport {

// The switches of a command line written as a test writes it ("/G /X", "/odd": blank-separated,
// any case), as the start-up hands them to the session.
inline stockade::ProcessSwitches Switches(const std::string& command_line) {
  std::set<std::string> given;
  std::istringstream words(stockade::ToUpper(command_line));
  for (std::string word; words >> word;) given.insert(word);
  return {.StartsRun = given.contains("/G"),
          .EndsAfterRun = given.contains("/X"),
          .NoCheck = given.contains("/NOCHECK"),
          .Odd = given.contains("/ODD"),
          .Even = given.contains("/EVEN")};
}

}  // namespace testsupport
