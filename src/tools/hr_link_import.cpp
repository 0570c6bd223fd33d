/*
 * Loads HR link lines from a comma-separated file into PS_LINK one at a time, and queues the
 * documents of each line it adds. The click handler gets the file confirmed, reads it whole, and
 * only then lets the first statement run. For each line the steps are a rights check, a search for
 * the pair, a new key, the insert and the queueing, so a line that fails early costs no key and
 * writes nothing. One tally is passed down by reference through these steps and becomes the
 * closing report. A failed line is logged and counted and the next one goes on.
 */
#include "tools/hr_link_import.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <system_error>

#include "platform/error.h"
#include "platform/ui/ui_port.h"
#include "session/session.h"
#include "session/skipping.h"
#include "session/text_util.h"
#include "tools/queue_insert.h"
#include "tools/queue_loading.h"

namespace stockade {

namespace {

constexpr const char* kImportFileName = "PS_LINK.CSV";

// Writes one code point as one, two or three bytes. There is no four-byte form, so the code must
// be below 0x10000, which holds for plain bytes and for the code page table. 0x20AC, for example,
// becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Whole runs of quotes go from both ends while quotes inside the text stay. The trimming comes
// first and is not repeated, so blanks just inside the quotes are kept. A field made of quotes
// alone comes out empty.
std::string CleanField(std::string_view field) {
  std::string text = Trim(field);
  if (text == "\"\"") return {};
  const std::size_t first = text.find_first_not_of('"');
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of('"');
  return text.substr(first, last - first + 1);
}

// The values of one line as its statements use them.
struct LinkRowParts {
  std::string Hrbp;          // quoted for a statement
  std::string Confidential;  // quoted for a statement
  bool Group = false;
  std::string TrusteeLookup;  // the PEOPLE or GROUPS row of the trustee
};

// Only an exact "G" selects GROUPS; an empty kind or "g" is looked up in PEOPLE. TrusteeLookup
// carries its own closing quote, so the statements append nothing to the value.
LinkRowParts PartsOf(const HrLinkImport::Fields& f) {
  const bool group = f[4] == "G";
  return {.Hrbp = SqlQuote(f[0]),
          .Confidential = SqlQuote(f[1]),
          .Group = group,
          .TrusteeLookup =
              std::string(group ? "GROUPS WHERE GROUP_ID = '" : "PEOPLE WHERE USER_ID = '") +
              SqlQuote(f[2]) + "'"};
}

// The trustee's ID is turned into its SYSTEM_ID inside the statement. An unknown trustee makes the
// sub-query NULL, the count is then 0, and the insert is what finds the trustee missing. Rights
// are not compared, so a line that differs from a stored row only in its rights is skipped and
// does not update it.
std::string PresentStatement(const LinkRowParts& parts) {
  return "SELECT COUNT(*) FROM [OWNER].PS_LINK WHERE HRBP = '" + parts.Hrbp +
         "' AND CONFIDENTIAL = '" + parts.Confidential +
         "' AND PERSONORGROUP = (SELECT SYSTEM_ID FROM [OWNER]." + parts.TrusteeLookup + ")";
}

// An INSERT ... SELECT from the trustee's own row, which supplies PERSONORGROUP. A trustee that
// does not exist therefore gives an accepted statement with 0 rows, and ImportRow reads that as a
// missing user or group.
std::string InsertStatement(std::int32_t key, const HrLinkImport::Fields& f,
                            const LinkRowParts& parts) {
  return "INSERT INTO [OWNER].PS_LINK (SYSTEM_ID, PERSONORGROUP, PORG, HRBP, CONFIDENTIAL, "
         "ACCESSRIGHTS) SELECT " +
         FormatWhole(key) + ", SYSTEM_ID, '" + SqlQuote(f[4]) + "', '" + parts.Hrbp + "', '" +
         parts.Confidential + "', " + FormatWhole(NumericValue(f[3])) + " FROM [OWNER]." +
         parts.TrusteeLookup;
}

}  // namespace

// Outside 0x80 to 0x9F a byte has the same value as its Unicode code, so only that range goes
// through the table: 0xE9 becomes C3 A9 directly, while 0x80 is first mapped to 0x20AC.
std::string HrLinkImport::Windows1252ToUtf8(std::string_view text) {
  // 0x80 to 0x9F; the five bytes the code page leaves undefined keep their own code.
  static constexpr char32_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, a byte from 0x80 up would be negative and miss both the range test and
    // the table index.
    const auto byte = static_cast<unsigned char>(c);
    AppendUtf8(out, byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : char32_t{byte});
  }
  return out;
}

// Quotes do not protect a comma: "A, B",N gives the three fields A, B and N. Whatever follows the
// fifth comma is dropped, and fields the line does not reach stay empty.
HrLinkImport::Fields HrLinkImport::SplitFields(std::string_view line) {
  Fields fields;
  std::size_t taken = 0;
  std::size_t pos = 0;
  for (std::size_t comma; taken < fields.size() && (comma = line.find(',', pos)) != line.npos;
       pos = comma + 1) {
    fields[taken++] = line.substr(pos, comma - pos);
  }
  // The text after the last comma, when fewer than five fields were taken. A line that ends in a
  // comma leaves pos at the end and adds nothing here.
  if (taken < fields.size() && pos < line.size()) fields[taken++] = line.substr(pos);
  // Tested before the quotes are stripped: a line that begins with a comma loses its other fields
  // too, while one that begins with "", keeps them beside an empty HRBP. A line without a comma is
  // kept as its first field alone.
  if (line.find(',') != line.npos && Trim(fields[0]).empty()) return Fields{};
  for (std::string& field : fields) field = CleanField(field);
  return fields;
}

std::optional<std::filesystem::path> HrLinkImport::FindImportFile(
    const std::filesystem::path& folder) {
  std::error_code ignored;
  const std::filesystem::path exact = folder / kImportFileName;
  if (std::filesystem::is_regular_file(exact, ignored)) return exact;
  std::vector<std::filesystem::path> matches;
  // The error_code forms keep a folder that cannot be opened, or a failed step, from throwing; the
  // scan ends and the matches found so far still count.
  for (std::filesystem::directory_iterator it(folder, ignored), end; !ignored && it != end;
       it.increment(ignored)) {
    if (EqualsNoCase(it->path().filename().string(), kImportFileName) &&
        std::filesystem::is_regular_file(it->path(), ignored)) {
      matches.push_back(it->path());
    }
  }
  if (matches.empty()) return std::nullopt;
  // Directory order is unspecified, so the smallest path is taken to get the same file on each run
  // where several names differ only in case.
  return *std::min_element(matches.begin(), matches.end());
}

// An empty file gives an empty list, while a file that cannot be opened or read through gives
// nothing, so the caller can log the difference.
std::optional<std::vector<HrLinkImport::Row>> HrLinkImport::ReadRows(
    const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // A read error sets badbit, where reading through iterators would take it for the end.
  std::string bytes;
  char buffer[8192];
  // The last block is usually a short one: read() then fails although gcount() is above 0. A file
  // of 10000 bytes arrives as 8192 and then 1808.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return std::nullopt;
  std::vector<Row> rows;
  std::size_t line_number = 0;
  for (std::size_t pos = 0; pos < bytes.size();) {
    std::size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    const std::string line =
        Trim(Windows1252ToUtf8(std::string_view(bytes).substr(pos, end - pos)));
    // Counted before the blank test, so that the number in the log is the one an editor shows.
    ++line_number;
    if (!line.empty()) rows.push_back({line_number, SplitFields(line)});
    pos = end + 1;
  }
  return rows;
}

void HrLinkImport::MNSetupBuildPS_Link_Click() {
  Session& s = m_session;
  // Exit during the command's yields only asks for cancellation.
  WorkScope work(s.Work);
  platform::ui::UiPort& ui = s.Ui();
  const std::string remembered_status = ui.StatusText();
  // The end of the command, on every way out.
  struct End {
    Session* s;
    std::string status;
    // Declared after the work scope, this is destroyed before it, so the clean-up still runs
    // inside that scope.
    ~End() {
      s->Ui().SetRunLabel(platform::ui::RunLabel::Total, "");
      s->Ui().SetRunLabel(platform::ui::RunLabel::Errors, "");
      s->Ui().SetStatusText(status);
      s->Ui().SetMousePointer(platform::ui::MousePointer::Default);
      s->MonitorHeartbeat();
    }
  } end{&s, remembered_status};

  // The reasons for having no file were already shown there, and declining needs no message, so
  // the command just ends.
  const std::optional<std::filesystem::path> file = ConfirmedImportFile();
  if (!file) return;
  const std::string path = file->string();

  ui.SetMousePointer(platform::ui::MousePointer::Hourglass);
  s.ShowStatus("Reading " + path);
  s.WriteLog(kSeparatorLine);
  s.MonitorHeartbeat();
  std::optional<std::vector<Row>> rows = ReadRows(*file);
  if (!rows) {
    // Part of a file is never imported.
    s.WriteLog("Error: Unable to read " + path);
    // An empty list leads to the same message and return as a file without rows.
    rows.emplace();
  }
  if (rows->empty()) {
    s.ShowMessage("Error: Unable to identify the correct columns from " + path,
                  platform::ui::kMbExclamation);
    return;
  }
  s.MonitorHeartbeat();
  ImportRows(*rows);
}

// The library is checked first, then the file, then the user is asked, so nobody has to confirm an
// import that could not start.
std::optional<std::filesystem::path> HrLinkImport::ConfirmedImportFile() {
  Session& s = m_session;
  const std::string library = s.CurrentLibraryName();
  if (!s.Library.PSLinkMode) {
    s.ShowMessage("Error: Unable to locate the PS_LINK table in library " + library,
                  platform::ui::kMbExclamation);
    return std::nullopt;
  }
  std::filesystem::path folder;
  Skipping([&] { folder = s.Host().Sys->ProgramFolder(); });
  const std::optional<std::filesystem::path> file = FindImportFile(folder);
  if (!file) {
    s.ShowMessage(
        "This process will build the PS_LINK table values from a comma-separated text file "
        "called " +
            (folder / kImportFileName).string() + " but that file cannot be found.",
        platform::ui::kMbExclamation);
    return std::nullopt;
  }
  const std::string path = file->string();
  if (s.ShowMessage("Ready to proceed uploading " + path + " to build the PS_LINK table?",
                    platform::ui::kMbYesNo | platform::ui::kMbQuestion) !=
      platform::ui::kAnswerYes) {
    return std::nullopt;
  }

  return file;
}

// The label counts the lines still to do, reaching 0 after the last one. The report is built from
// the tally and goes to the status line and the message box alike.
void HrLinkImport::ImportRows(const std::vector<Row>& rows) {
  Session& s = m_session;
  ImportTally tally;
  const std::string read = FormatWhole(rows.size());
  s.ShowStatus("Processing " + read + " row(s) to PS_LINK");
  s.WriteLog(kSeparatorLine);

  const bool last_update = s.Library.QueueHasLastUpdate;
  for (std::size_t done = 0; done < rows.size(); ++done) {
    ImportRow(rows[done], last_update, tally);
    s.Ui().SetRunLabel(platform::ui::RunLabel::Total, FormatWhole(rows.size() - done - 1));
  }

  const std::string report =
      "PS_LINK upload complete with " + read + " row(s) read, " + FormatWhole(tally.Added) +
      " row(s) added, " + FormatWhole(tally.Skipped) + " row(s) skipped," +
      FormatWhole(tally.Documents) + " document(s) added to NEEDS_SECURING, and " +
      FormatWhole(tally.Errors) + " error(s).";
  s.ShowStatus(report);
  s.WriteLog(kSeparatorLine);
  s.ShowMessage(report, platform::ui::kMbInformation);
}

// Each line is to end as added, skipped or failed. `settled` records that one of these was
// reached; a call that fails and breaks out of the body leaves it false, and the last statement
// then counts the line as failed.
void HrLinkImport::ImportRow(const Row& row, bool last_update, ImportTally& tally) {
  Session& s = m_session;
  const Fields& f = row.Values;
  // Every line that adds nothing is named, so that it can be put right in the file.
  bool settled = false;
  auto line_failed = [&](const std::string& reason) {
    settled = true;
    LineFailed(row, reason, tally);
  };
  const LinkRowParts parts = PartsOf(f);
  Skipping([&] {
    // A line without rights gives the trustee none (0); rights that are written must be a
    // number, or the trustee would be stored with rights nobody gave.
    if (!f[3].empty() && !StrictNumber(f[3])) {
      return line_failed("ACCESSRIGHTS '" + f[3] + "' is not a number");
    }
    const std::optional<QueryRows> present = s.Sql.Query(PresentStatement(parts));
    // A pair that cannot be looked up is not added: it may be there already.
    if (!present) return line_failed("PS_LINK could not be searched for the pair");
    // A pair already there ends the line before a key is drawn, so loading the same file again
    // uses up no keys for it.
    if (NumericValue(present->FirstValue()) != 0) {
      settled = true;
      ++tally.Skipped;
      return;
    }
    const std::int32_t key = NextSystemKey();
    if (key == 0) {
      s.WriteLog("Error: Unable to obtain a system_id for inserting new row into PS_LINK");
      line_failed("no system_id");
      s.WriteLog(kSeparatorLine);
      return;
    }
    s.WriteLog("Adding HRBP '" + f[0] + "' for user or group '" + f[2] + "'");
    s.WriteLog(kSeparatorLine);
    const std::optional<std::int32_t> inserted =
        s.Sql.ExecuteCounting(InsertStatement(key, f, parts));
    if (!inserted) return line_failed("the server refused the row");
    // The server accepted the statement but its SELECT found no trustee row, which is a mistake in
    // the line and not a refusal.
    if (*inserted <= 0) {
      return line_failed(parts.Group ? "no group '" + f[2] + "' in GROUPS"
                                     : "no user '" + f[2] + "' in PEOPLE");
    }
    // Set before the queueing: if that fails, the row is already in PS_LINK and must not be
    // reported as not added.
    settled = true;
    tally.Added += *inserted;
    tally.Documents += QueueDocumentsOf(f[0], parts.Hrbp, last_update);
  });
  if (!settled) line_failed("a DM call failed");
}

void HrLinkImport::LineFailed(const Row& row, const std::string& reason, ImportTally& tally) {
  Session& s = m_session;
  ++tally.Errors;
  s.Ui().SetRunLabel(platform::ui::RunLabel::Errors, FormatWhole(tally.Errors));
  s.WriteLog("Error: " + std::string(kImportFileName) + " line " + FormatWhole(row.LineNumber) +
             " (HRBP '" + row.Values[0] + "') not added - " + reason);
}

// The key stays 0 when there is no SQL object or the call fails, and ImportRow takes 0 as a reason
// not to insert.
std::int32_t HrLinkImport::NextSystemKey() {
  std::int32_t key = 0;
  Skipping([&] {
    if (platform::dm::PcdSql* sql = m_session.pSQL()) key = sql->getNextKey("SYSTEMKEY");
  });
  return key;
}

// Takes the HRBP twice: the plain text for the log and the quoted form for the statement;
// exchanging them would break the statement on a quote. When two lines share an HRBP, the second
// queues only the documents that are not waiting by then.
std::int32_t HrLinkImport::QueueDocumentsOf(const std::string& hrbp_text, const std::string& hrbp,
                                            bool last_update) {
  Session& s = m_session;
  s.WriteLog("Adding documents to NEEDS_SECURING for HRBP '" + hrbp_text + "'");
  s.WriteLog(kSeparatorLine);
  // Every document of the HRBP, whatever its CONFIDENTIAL value, once.
  return s.Sql.ExecuteCounted(ProfileQueueInsertHead("PR.DOCNUMBER", last_update) +
                              "[OWNER].PROFILE PR WHERE PR.PS_UPLOAD_PR IN (SELECT SYSTEM_ID FROM "
                              "[OWNER].PS_UPLOAD_PR WHERE HRBP = '" +
                              hrbp + "') AND " + NotWaiting("PR.DOCNUMBER"));
}

}  // namespace stockade
