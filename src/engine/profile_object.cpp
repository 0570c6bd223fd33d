// The profile road: a document whose trustees are written through the DM profile object. The
// profile is opened after the reset, secured and put into trustee edit for the running user
// after the rights maps, and saved and checked against the server after the writes. Every road
// out of the securing closes a profile still held (the finish and the error exit release it).

#include "engine/engine_query.h"
#include "engine/securing_context.h"
#include "engine/securing_engine.h"
#include "platform/error.h"
#include "session/session.h"
#include "session/text_util.h"
#include "session/whole_value.h"
#include "writers/security_writers.h"

namespace stockade {

namespace {

using platform::dm::DmErrorInfo;
using platform::dm::DmProfile;

constexpr const char* kDefaultRightsColumn = "$DEFAULT_RIGHTS";

// " [description]" when the DM gave one.
std::string Described(const DmErrorInfo& info) {
  return info.ErrDescription.empty() ? std::string() : " [" + info.ErrDescription + "]";
}

template <typename Object>
DmErrorInfo LastError(const Object& object) {
  try {
    return object ? object->ErrorInfo() : DmErrorInfo{};
  } catch (const platform::PlatformError&) {
    return {};
  }
}

// The profile's own document number for the messages; the securing's when it cannot be read.
std::int32_t DocNumberOf(const std::shared_ptr<DmProfile>& profile, std::int32_t fallback) {
  try {
    return profile ? profile->DocNumber() : fallback;
  } catch (const platform::PlatformError&) {
    return fallback;
  }
}

// What the DM tells of a profile's security before the enabling step.
struct ProfileSecurity {
  // A profile without a trustee list, or whose default rights are 0, is not secured in the DM's
  // view.
  bool secured = false;
  // The running user's rights in the list, -1 when the user has no entry there.
  std::int32_t prior_rights = -1;
  // False when the list or the lookup failed: the entry is then unknown.
  bool prior_known = false;
  // Held as long as the enabling step runs.
  std::shared_ptr<platform::dm::DmTrustees> listed;
};

ProfileSecurity ReadProfileSecurity(DmProfile& profile, const std::string& user) {
  ProfileSecurity view;
  bool list_read = false;
  try {
    view.listed = profile.Trustees();
    list_read = true;
    if (view.listed) {
      view.secured =
          WholeValue(profile.Columns()->Item(kDefaultRightsColumn)->Value().ToText()) != 0;
    }
  } catch (const platform::PlatformError&) {
    view.secured = false;
  }
  view.prior_known = list_read && view.listed == nullptr;
  if (view.listed) {
    try {
      if (auto me = view.listed->Item(user)) view.prior_rights = me->AccessRights();
      view.prior_known = true;
    } catch (const platform::PlatformError&) {
    }
  }
  return view;
}

// Sets the profile's default rights to 1; a refusal is passed over.
void MarkProfileSecured(DmProfile& profile) {
  try {
    profile.Columns()->Item(kDefaultRightsColumn)->SetValue(platform::Variant(1));
  } catch (const platform::PlatformError&) {
  }
}

// The enabling step's full-rights row is this securing's own when the user had no entry or
// lesser rights before: a failed securing takes it back. A row whose prior state is unknown is
// not claimed, so a failure never deletes it.
void ClaimRunningUserRow(SecuringContext& ctx, const ProfileSecurity& before) {
  if (before.prior_known && before.prior_rights < kRightsFull)
    ctx.Written.RunningUserRowCreated = true;
}

// True when the profile has a trustee list, and when asking fails.
bool HasTrusteeList(DmProfile& profile) {
  try {
    return profile.Trustees() != nullptr;
  } catch (const platform::PlatformError&) {
    return true;
  }
}

// The user's entry in the profile's trustee list; nothing when there is none or asking fails.
std::shared_ptr<platform::dm::DmTrustee> FindTrustee(DmProfile& profile, const std::string& user) {
  try {
    if (auto trustees = profile.Trustees()) return trustees->Item(user);
  } catch (const platform::PlatformError&) {
  }
  return nullptr;
}

bool MayControlAccess(const platform::dm::DmTrustee& trustee) {
  try {
    return trustee.CanControlAccess();
  } catch (const platform::PlatformError&) {
    return false;
  }
}

}  // namespace

void SecuringEngine::CloseCurrentProfile() { ReleaseProfileObjects(); }

void SecuringEngine::AbandonProfileEdit() {
  DmObjects& dm = m_session.Dm;
  if (!dm.CurrentProfile) return;
  try {
    if (auto trustees = dm.CurrentProfile->Trustees()) trustees->EndEdit(-1);
  } catch (const platform::PlatformError&) {
  }
  CloseCurrentProfile();
}

SecuringEngine::Road SecuringEngine::OpenProfile(SecuringContext& ctx) {
  DmObjects& dm = m_session.Dm;
  const std::shared_ptr<platform::dm::DmLibrary> library = ctx.Doc.Library;

  Log((ctx.Entry.IsFolder ? "Opening Folder #" : "Opening Item #") + ctx.Doc.DN);
  // A profile held from an earlier document is closed before this one is fetched.
  CloseCurrentProfile();
  try {
    if (!library)
      throw platform::PlatformError(platform::kErrInvalidCall, "ReAssignRights",
                                    "No current library");
    if (ctx.Entry.IsFolder) {
      dm.CurrentProject = library->GetProject(ctx.Doc.DocNumber);
      Log(kSeparatorLine);
      if (!dm.CurrentProject) {
        Log("Error: Unable to access Profile object for Folder #" + ctx.Doc.DN);
        return Road::Failed;
      }
      dm.CurrentProfile = dm.CurrentProject;
    } else {
      dm.CurrentProfile = library->GetProfile(ctx.Doc.DocNumber);
      Log(kSeparatorLine);
    }
  } catch (const platform::PlatformError& error) {
    DmErrorInfo info = LastError(library);
    if (info.ErrNumber == 0) info = {error.Number(), error.Description()};
    LogStep("Error: " + FormatWhole(info.ErrNumber) + Described(info) +
            " - Unable to run the Lib.GetProfile or Lib.GetProject API object call on Item #" +
            ctx.Doc.DN);
    return Road::Failed;
  }

  Log(kSeparatorLine);
  if (!dm.CurrentProfile) {
    LogStep("Error: Unable to access Profile object for Item #" + ctx.Doc.DN);
    return Road::Failed;
  }
  LogStep("Opening Item #" + ctx.Doc.DN + " to edit trustees");
  if (dm.CurrentProfile->Open(16 + ProfileModeValue(ctx.Doc.Writes.Mode)) == 1)
    return Road::Continue;

  const DmErrorInfo info = LastError(dm.CurrentProfile);
  const std::string text =
      info.ErrDescription.empty() ? std::string() : "\n[" + info.ErrDescription + "]\n";
  LogStep("Error: #" + FormatWhole(info.ErrNumber) + text + " - Unable to open profile for Item #" +
          FormatWhole(DocNumberOf(dm.CurrentProfile, ctx.Doc.DocNumber)) + " to edit trustees");
  CloseCurrentProfile();
  return Road::Failed;
}

SecuringEngine::Road SecuringEngine::EnableProfileEditing(SecuringContext& ctx) {
  DmObjects& dm = m_session.Dm;
  const std::string user = RunningUser(ctx);
  auto fail = [&] {
    CloseCurrentProfile();
    return Road::Failed;
  };
  if (!dm.CurrentProfile) {
    LogStep("Error: Unable to access Profile object for Item #" + ctx.Doc.DN);
    return fail();
  }

  // A profile the DM does not see as secured is secured with the running user as a full-rights
  // trustee so that it can be edited.
  const ProfileSecurity before = ReadProfileSecurity(*dm.CurrentProfile, user);
  if (!before.secured) {
    const std::int32_t doc = DocNumberOf(dm.CurrentProfile, ctx.Doc.DocNumber);
    Log("Enabling Security for Item #" + FormatWhole(doc));
    MarkProfileSecured(*dm.CurrentProfile);
    Log(kSeparatorLine);
    const TrusteeRef me{
        .DocNumber = doc, .POG = user, .Kind = TrusteeKind::Person, .Mode = ctx.Doc.Writes.Mode};
    if (!m_writers.PostPOG(me, TrusteeChange::Post, kRightsFull, WriteBy::Profile)) {
      return fail();
    }
    ClaimRunningUserRow(ctx, before);
    Log(kSeparatorLine);
  }

  CloseCurrentProfile();
  dm.CurrentProfile = ctx.Doc.Library->GetProfile(ctx.Doc.DocNumber);
  if (!dm.CurrentProfile) {
    LogStep("Error: Unable to access Profile object for Item #" + ctx.Doc.DN);
    return fail();
  }
  const std::int32_t doc = DocNumberOf(dm.CurrentProfile, ctx.Doc.DocNumber);
  const std::string doc_text = FormatWhole(doc);

  if (!MayEditTrustees(user, doc_text)) return fail();

  LogStep("Opening Item #" + doc_text + " for editing trustees");
  if (dm.CurrentProfile->Open(16 + ProfileModeValue(ctx.Doc.Writes.Mode)) != 1) {
    const DmErrorInfo info = LastError(dm.CurrentProfile);
    Log("Error: " + FormatWhole(info.ErrNumber) + Described(info) + " - Unable to open Item #" +
        doc_text);
    return fail();
  }
  Log("Commencing edit of trustees for Item #" + ctx.Doc.DN);
  if (auto trustees = dm.CurrentProfile->Trustees()) trustees->BeginEdit();
  Log(kSeparatorLine);
  return Road::Continue;
}

bool SecuringEngine::MayEditTrustees(const std::string& user, const std::string& doc_text) {
  DmObjects& dm = m_session.Dm;
  if (!HasTrusteeList(*dm.CurrentProfile)) return true;
  LogStep("Verifying rights for " + user + " to control access to Item #" + doc_text);
  const std::shared_ptr<platform::dm::DmTrustee> me = FindTrustee(*dm.CurrentProfile, user);
  if (!me) {
    Log("Error: Unable to determine rights for " + user + " to Item #" + doc_text);
    return false;
  }
  if (!MayControlAccess(*me)) {
    Log("Error: User " + user + " has insufficient rights to Item #" + doc_text);
    return false;
  }
  return true;
}

void SecuringEngine::SaveProfile(SecuringContext& ctx) {
  DmObjects& dm = m_session.Dm;
  LogStep("Finished adding trustees for Item #" + ctx.Doc.DN);
  if (dm.CurrentProfile) {
    if (auto trustees = dm.CurrentProfile->Trustees()) trustees->EndEdit(-1);
  }
  LogStep("Saving Security changes for Item #" + ctx.Doc.DN);
  bool saved = false;
  std::optional<platform::PlatformError> raised;
  if (dm.CurrentProfile) {
    try {
      saved = dm.CurrentProfile->Save(ProfileModeValue(ctx.Doc.Writes.Mode));
    } catch (const platform::PlatformError& error) {
      raised = error;
    }
  }
  // A refused save does not fail the document here: the trustee count check shows what arrived.
  if (!saved) {
    DmErrorInfo info = LastError(dm.CurrentProfile);
    if (info.ErrNumber == 0 && raised) info = {raised->Number(), raised->Description()};
    Log("Error: " + FormatWhole(info.ErrNumber) + Described(info) +
        " - Saving trustee changes to profile for Item #" + ctx.Doc.DN);
  }
  CloseCurrentProfile();
}

SecuringEngine::Road SecuringEngine::VerifyTrusteeCount(SecuringContext& ctx) {
  Session& s = m_session;
  DmObjects& dm = s.Dm;
  const long long writing = WholeSecondsBetween(ctx.Written.WriteStartTime, s.Clock().LocalNow());
  if (writing > 0) {
    LogStep("Notice: The Profile Object processing (non-SQL) for Item #" + ctx.Doc.DN + " took " +
            FormatWhole(writing) + " second(s) to complete");
  }
  LogStep("Verifying Trustee Count for Item #" + ctx.Doc.DN);
  ctx.Written.WriteStartTime = s.Clock().LocalNow();

  try {
    dm.CurrentProfile = ctx.Doc.Library ? ctx.Doc.Library->GetProfile(ctx.Doc.DocNumber) : nullptr;
  } catch (const platform::PlatformError&) {
    dm.CurrentProfile.reset();
  }
  if (!dm.CurrentProfile) {
    Log("Error: Unable to access Profile object for Item #" + ctx.Doc.DN);
    return Road::Failed;
  }

  std::shared_ptr<platform::dm::DmTrustees> trustees;
  std::int32_t on_server = 0;
  try {
    trustees = dm.CurrentProfile->Trustees();
    if (trustees) on_server = trustees->Count();
  } catch (const platform::PlatformError&) {
    trustees.reset();
  }
  // Only the trustees the writes actually added are expected: a row passed over (a trustee no
  // longer in the library, a removal) would otherwise fail the document on every run.
  const auto expected = static_cast<std::int32_t>(ctx.Written.WrittenTrustees.size());
  Road ending = Road::Done;
  if (!trustees) {
    ending = Road::LeftAlone;
    LogStep("Error: No trustees found for Item #" + ctx.Doc.DN);
  } else if (expected > on_server) {
    ending = Road::LeftAlone;
    LogStep("Error: Only " + FormatWhole(on_server) + " trustee(s) found for Item #" + ctx.Doc.DN);
  }

  s.ShowStatus("Releasing Item #" + ctx.Doc.DN);
  Log(kSeparatorLine);
  CloseCurrentProfile();
  LogStep("Item #" + ctx.Doc.DN + " released.");
  const long long checking = WholeSecondsBetween(ctx.Written.WriteStartTime, s.Clock().LocalNow());
  if (checking > 0) {
    LogStep("Notice: The Profile Trustee Object processing (non-SQL) for Item #" + ctx.Doc.DN +
            " took " + FormatWhole(checking) + " second(s) to complete");
  }
  return ending;
}

}  // namespace stockade
