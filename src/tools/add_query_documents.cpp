#include "tools/add_query_documents.h"

#include <algorithm>
#include <memory>

#include "session/library_command_frame.h"
#include "session/session.h"
#include "session/skipping.h"
#include "session/text_util.h"
#include "tools/queue_loading.h"

namespace stockade {

namespace {

using platform::ui::kMbInformation;

// Shows the DM search dialog in `form`; true when the user chose documents. The dialog's profiles
// are held by the caller: the securing engine's current profile, which a run waiting in a yield
// may still use, is never touched.
bool ShowSearchForm(Session& s, std::shared_ptr<platform::dm::DmSearchForm>& form) {
  bool chosen = false;
  Skipping([&] {
    form = s.DmFactory().CreateSearchForm();
    if (!form) return;
    form->SetPrompt("Select documents to add to Stockade queue:");
    chosen = form->Show(0);
  });
  return chosen;
}

// The numbers of the chosen documents of the library; the others are counted in `skipped`.
std::vector<std::int32_t> DocNumbersOfLibrary(
    const std::shared_ptr<platform::dm::DmSearchResults>& results, std::int32_t count,
    const std::string& library, std::int64_t& skipped) {
  std::vector<std::int32_t> numbers;
  for (std::int32_t index = 1; index <= count; ++index) {
    std::shared_ptr<platform::dm::DmProfile> profile;
    Skipping([&] { profile = results->Item(index); });
    if (!profile) continue;
    Skipping([&] {
      const std::shared_ptr<platform::dm::DmLibrary> owner = profile->Library();
      // Another spelling of the name is another library.
      if (owner && owner->Name() == library) {
        numbers.push_back(profile->DocNumber());
      } else {
        ++skipped;
      }
    });
    Skipping([&] { profile->Close(); });
  }
  return numbers;
}

void QueueDocNumbers(Session& s, const std::vector<std::int32_t>& numbers,
                     QueueInsertTally& tally) {
  s.ShowStatus("Adding " + FormatWhole(numbers.size()) + " documents to NEEDS_SECURING queue");
  const bool with_last_update = s.Library.QueueHasLastUpdate;
  // A long choice goes in slices, so that no statement outgrows what a server accepts.
  constexpr std::size_t kSlice = AddQueryDocuments::kNumbersPerStatement;
  for (std::size_t at = 0; at < numbers.size(); at += kSlice) {
    const std::size_t end = std::min(numbers.size(), at + kSlice);
    tally.Run(s, AddQueryDocuments::InsertStatement({numbers.begin() + at, numbers.begin() + end},
                                                    with_last_update));
  }
}

}  // namespace

std::string AddQueryDocuments::InsertStatement(const std::vector<std::int32_t>& doc_numbers,
                                               bool with_last_update) {
  std::string list;
  for (const std::int32_t number : doc_numbers) {
    if (!list.empty()) list += ", ";
    list += FormatWhole(number);
  }
  std::string sql =
      "INSERT INTO [OWNER].NEEDS_SECURING (SID, STATUS, LOCKED_BY, RETRY_COUNT, TABLE_NAME";
  if (with_last_update) sql += ", LAST_UPDATE";
  sql += ") SELECT PR.DOCNUMBER, 0, '', 0, '[OWNER].PROFILE'";
  if (with_last_update) sql += ", GETUTCDATE()";
  sql += " FROM [OWNER].PROFILE PR WHERE " + NotWaiting("PR.DOCNUMBER") + " AND PR.DOCNUMBER IN (" +
         list + ")";
  return sql;
}

void AddQueryDocuments::MNStockadeAddQueryDocs_Click() {
  Session& s = m_session;
  LibraryCommandFrame frame(
      s, {.SetupCheck = true, .RightsCheck = true, .Closing = ClosingYield::FocusMainWindow});
  if (!frame.Ready()) return;

  std::shared_ptr<platform::dm::DmSearchForm> form;
  if (!ShowSearchForm(s, form)) {
    s.ShowMessage("Query Canceled", kMbInformation);
    return;
  }

  Skipping([&] { s.Ui().SetStatusText(""); });
  frame.BeginWork();

  std::shared_ptr<platform::dm::DmSearchResults> results;
  std::int32_t count = 0;
  Skipping([&] {
    results = form->Results();
    if (results) count = results->Count();
  });
  if (count == 0) {
    s.ShowMessage("No documents were selected", kMbInformation);
    return;
  }

  const std::string library = frame.LibraryName();
  std::int64_t skipped = 0;
  const std::vector<std::int32_t> numbers = DocNumbersOfLibrary(results, count, library, skipped);
  QueueInsertTally tally;
  if (!numbers.empty()) QueueDocNumbers(s, numbers, tally);

  std::string text = FormatWhole(tally.Added) + " document(s) added to NEEDS_SECURING queue";
  if (skipped != 0) {
    text += ";\r\n" + FormatWhole(skipped) + " document(s) skipped - not in library " + library;
  }
  s.ShowMessage(tally.Report(text), tally.ReportStyle());
}

}  // namespace stockade
