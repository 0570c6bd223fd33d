#pragma once

// The two queue trigger texts that the system installs in an SQL Server library, built here
// for the simulated server's tests until the installation builds them itself. Lines end with
// CRLF; "[OWNER]" stands for the schema owner.

#include <string>

namespace testsupport {

// The PROFILE trigger, each new row paired with its own old row.
std::string ProfileTriggerText(const std::string& build_date = "");

// The PD_FILE_PART trigger: with `every_profile` the text that queues every profile referring to
// the file part, else the text that takes the one referring profile with a single-value
// subquery.
std::string FilePartTriggerText(bool every_profile, const std::string& build_date = "");

// The text with "[OWNER]" replaced, as the system's SQL gateway sends it.
std::string WithOwner(std::string text, const std::string& owner);

}  // namespace testsupport
