// The simulated DM's application, libraries, parameters, start-up objects and search dialog.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dmsim/dm/sim_errors.h"
#include "dmsim/dm_objects_world.h"
#include "platform/dm/dm_client.h"
#include "platform/error.h"

namespace {

using dmobjects::DmWorld;
using platform::PlatformError;
using platform::dm::DmApplication;

// Exercises the simulated document management objects through the same platform interfaces a
// client would use. Each test gets a fresh DmWorld and reaches it from three sides: fault settings
// make calls fail, an event record shows calls that return nothing, and a scripted UI supplies
// dialog answers. Most tests log on an application first and then go down through libraries to
// parameters, profiles or projects. Two kinds of failure are kept apart throughout: some lookups
// return null, others raise PlatformError.
class DmObjectsTest : public ::testing::Test {
 protected:
  // Every call makes a new application object with its own log-on, so a test can compare two
  // independent sessions. The null check is an EXPECT because the fatal ASSERT form cannot be used
  // in a function that returns a value.
  std::shared_ptr<DmApplication> LoggedOnApplication() {
    auto app = world.Dm->Factory().CreateApplication(platform::dm::kApplicationProgId);
    EXPECT_NE(app, nullptr);
    app->LogOn(42);
    return app;
  }

  DmWorld world;
};

TEST_F(DmObjectsTest, FactoryCreatesObjectsByProgIdInAnyCase) {
  auto& factory = world.Dm->Factory();
  EXPECT_NE(factory.CreateApplication("DOCSObjects.Application"), nullptr);
  EXPECT_NE(factory.CreateApplication("docsobjects.application"), nullptr);
  EXPECT_NE(factory.CreatePcdSql("PCDClient.PCDSQL"), nullptr);
  // Each creation method answers only to its own kind of program id. A valid id of the other kind
  // gives null, just like an unknown one, and raises nothing.
  EXPECT_EQ(factory.CreateApplication("PCDClient.PCDSQL"), nullptr);
  EXPECT_EQ(factory.CreatePcdSql("DOCSObjects.Application"), nullptr);
  EXPECT_EQ(factory.CreateApplication("Other.Thing"), nullptr);

  auto login = factory.CreateLoginSession();
  auto browser = factory.CreateVmBrowser();
  ASSERT_NE(login, nullptr);
  ASSERT_NE(browser, nullptr);
  browser->Start(login.get(), nullptr);
  login->LogOff();
  // Start and LogOff have no result to look at here, so the event counters are the evidence that
  // the calls arrived.
  EXPECT_EQ(world.Dm->Events().VmBrowserStarts, 1);
  EXPECT_EQ(world.Dm->Events().LogOffs, 1);
}

TEST_F(DmObjectsTest, CreationFaultsLeaveObjectsUncreated) {
  auto& factory = world.Dm->Factory();
  world.Dm->GetFaults().ApplicationNotCreated = true;
  EXPECT_EQ(factory.CreateApplication(platform::dm::kApplicationProgId), nullptr);
  // The fault hits one kind of object only; the same factory still creates the other.
  EXPECT_NE(factory.CreatePcdSql(platform::dm::kPcdSqlProgId), nullptr);

  // Clears the first fault. Were it left set, the application expected at the end of this test
  // could not be created.
  world.Dm->GetFaults() = {};
  world.Dm->GetFaults().PcdSqlNotCreated = true;
  EXPECT_EQ(factory.CreatePcdSql(platform::dm::kPcdSqlProgId), nullptr);
  EXPECT_NE(factory.CreateApplication(platform::dm::kApplicationProgId), nullptr);
}

TEST_F(DmObjectsTest, SecurityTokenExistsOnlyAfterLogOn) {
  auto app = world.Dm->Factory().CreateApplication(platform::dm::kApplicationProgId);
  // Asking before the log-on is not an error; it just gives an empty token.
  EXPECT_EQ(app->SecurityToken(), "");
  app->LogOn(7);
  app->LogOn(9);
  const std::string token = app->SecurityToken();
  EXPECT_FALSE(token.empty());
  // Position 0 means that the first character is not a blank, so the token does not begin with
  // padding.
  EXPECT_EQ(token.find_first_not_of(' '), 0u);
  EXPECT_EQ(app->SecurityToken(), token) << "the token stays the same for the session";
  // Both log-ons on the one object are recorded, in call order and with the window handle each was
  // given.
  EXPECT_EQ(world.Dm->Events().LogOnHandles, (std::vector<std::uintptr_t>{7, 9}));

  auto other = world.Dm->Factory().CreateApplication(platform::dm::kApplicationProgId);
  // Handle 7 was used before, so the different token must come from the new log-on and not from
  // the handle.
  other->LogOn(7);
  EXPECT_NE(other->SecurityToken(), token) << "each log-on gets its own token";
}

TEST_F(DmObjectsTest, BlankTokenFaultReplacesTheToken) {
  for (const std::string blank : {"", "   "}) {
    SCOPED_TRACE("token '" + blank + "'");
    world.Dm->GetFaults().SecurityToken = blank;
    // The replacement must come back exactly as set; the three spaces may not be trimmed away.
    EXPECT_EQ(LoggedOnApplication()->SecurityToken(), blank);
  }
}

TEST_F(DmObjectsTest, LostApplicationRaisesOnEveryCall) {
  auto app = LoggedOnApplication();
  // Set only after a successful log-on, so the test shows that an object already in use consults
  // the faults at each call, not just when it is created.
  world.Dm->GetFaults().ApplicationLost = true;
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"LogOn", [&] { app->LogOn(1); }},
      {"SecurityToken", [&] { app->SecurityToken(); }},
      {"Libraries", [&] { app->Libraries(); }},
      {"CurrentLibrary", [&] { app->CurrentLibrary(); }},
      {"PrimaryLibrary", [&] { app->PrimaryLibrary(); }},
      {"SelectLibrary", [&] { app->SelectLibrary(); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    try {
      call();
      // Records the failure without leaving the loop, so one call that does not raise cannot hide
      // the results of the calls after it.
      ADD_FAILURE() << "no error raised";
    } catch (const PlatformError& e) {
      EXPECT_EQ(e.Number(), dmsim::kErrServerUnavailable);
    }
  }
}

TEST_F(DmObjectsTest, LibrariesKeepTheConfiguredOrderAndNames) {
  auto app = LoggedOnApplication();
  auto libraries = app->Libraries();
  ASSERT_EQ(libraries->Count(), 2);
  // Items count from 1. With two libraries, 1 and 2 are valid, while 0 and 3 raise an error
  // instead of returning null.
  EXPECT_EQ(libraries->Item(1)->Name(), "LIB1");
  EXPECT_EQ(libraries->Item(2)->Name(), "Lib2");
  EXPECT_TRUE(libraries->Item(1)->IsPrimary());
  EXPECT_FALSE(libraries->Item(2)->IsPrimary());
  EXPECT_THROW(libraries->Item(0), PlatformError);
  EXPECT_THROW(libraries->Item(3), PlatformError);

  // The current and the primary library differ in this world, so mixing up the two calls would
  // show.
  EXPECT_EQ(app->CurrentLibrary()->Name(), "Lib2");
  EXPECT_EQ(app->PrimaryLibrary()->Name(), "LIB1");
}

TEST_F(DmObjectsTest, SelectLibraryAsksTheUi) {
  struct Case {
    const char* name;
    std::optional<std::string> choice;
    // Without a value, SelectLibrary is expected to return null.
    std::optional<std::string> expected;
  };
  // The choice "lib1" must yield the library under its configured name LIB1. An unknown name ends
  // the same way as a canceled dialog: null and no error.
  const Case cases[] = {
      {"chosen", "Lib2", "Lib2"},
      {"chosen_in_other_case", "lib1", "LIB1"},
      {"canceled", std::nullopt, std::nullopt},
      {"unknown_name", "LIB9", std::nullopt},
  };
  auto app = LoggedOnApplication();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One answer is queued per round. The queue being empty after the call proves that the dialog
    // was really asked, which matters for the two cases that return null anyway.
    world.Ui.LibraryChoices.push_back(c.choice);
    auto library = app->SelectLibrary();
    EXPECT_TRUE(world.Ui.LibraryChoices.empty()) << "the dialog was not shown";
    if (c.expected) {
      ASSERT_NE(library, nullptr);
      EXPECT_EQ(library->Name(), *c.expected);
    } else {
      EXPECT_EQ(library, nullptr);
    }
  }
}

TEST_F(DmObjectsTest, ParametersByNameAndIndex) {
  auto library = LoggedOnApplication()->PrimaryLibrary();
  auto parameters = library->Parameters();
  ASSERT_EQ(parameters->Count(), 3);
  EXPECT_EQ(parameters->Item(1)->Name(), "DOCSParms.ProfileLevelSecurity");
  EXPECT_EQ(parameters->Item(3)->Name(), "DOCSParms.Description");

  // Values keep their types: a boolean, an integer and a text, not three texts. The lookup by name
  // ignores case.
  EXPECT_EQ(parameters->Item("docsparms.profilelevelsecurity")->Value(), platform::Variant(true));
  EXPECT_EQ(parameters->Item("DOCSParms.MaxRows")->Value(), platform::Variant(500));
  EXPECT_EQ(parameters->Item("DOCSParms.Description")->Value(), platform::Variant("Main library"));

  // A missing name raises an error, as do the positions 0 and 4 just outside the three parameters.
  EXPECT_THROW(parameters->Item("DOCSParms.Missing"), PlatformError);
  EXPECT_THROW(parameters->Item(0), PlatformError);
  EXPECT_THROW(parameters->Item(4), PlatformError);
  // Compares the pointers. The first collection is still held here, so a new one cannot happen to
  // get the same address.
  EXPECT_NE(library->Parameters(), parameters) << "a fresh collection at each call";

  auto second = LoggedOnApplication()->Libraries()->Item(2);
  // A library without parameters still hands out a collection, with a count of 0; only looking for
  // a name in it raises.
  EXPECT_EQ(second->Parameters()->Count(), 0);
  EXPECT_THROW(second->Parameters()->Item("DOCSParms.ProfileLevelSecurity"), PlatformError);
}

TEST_F(DmObjectsTest, UserNameAndPrimaryGroupComeFromTheLibrary) {
  auto libraries = LoggedOnApplication()->Libraries();
  EXPECT_EQ(libraries->Item(1)->UserName(), "ADMIN");
  EXPECT_EQ(libraries->Item(1)->PrimaryGroup(), "DOCS_SUPERVISORS");

  // Changes the group in Lib2's own table after the libraries were fetched. The new value must
  // show through the existing object, while LIB1 keeps its own groups.
  world.Native("Lib2", "UPDATE DOCSADM.PEOPLE SET PRIMARY_GROUP = 12 WHERE SYSTEM_ID = 1001");
  EXPECT_EQ(libraries->Item(2)->PrimaryGroup(), "LAWYERS") << "each library has its own groups";

  struct Case {
    const char* user;
    const char* group;
  };
  // The user name is returned just as the process was given it, even in lower case or with a
  // trailing blank, yet the group is still found. A user unknown to the library has an empty group
  // and causes no error.
  for (const Case& c : {Case{"mjones", "CLERKS"}, Case{"JSMITH ", "LAWYERS"}, Case{"NOBODY", ""}}) {
    SCOPED_TRACE(c.user);
    auto other = world.OtherProcess(c.user);
    auto app = other->Factory().CreateApplication(platform::dm::kApplicationProgId);
    app->LogOn(1);
    EXPECT_EQ(app->PrimaryLibrary()->UserName(), c.user);
    EXPECT_EQ(app->PrimaryLibrary()->PrimaryGroup(), c.group);
  }
}

TEST_F(DmObjectsTest, UserNameFaultEmptiesOneLibraryOnly) {
  // The fault is entered as LIB2 while the library is configured as Lib2, so the match must ignore
  // case.
  world.Dm->GetFaults().LibrariesWithoutUserName.insert("LIB2");
  auto libraries = LoggedOnApplication()->Libraries();
  EXPECT_EQ(libraries->Item(1)->UserName(), "ADMIN");
  EXPECT_EQ(libraries->Item(2)->UserName(), "");
}

TEST_F(DmObjectsTest, ActivateIsRecordedPerLibrary) {
  auto libraries = LoggedOnApplication()->Libraries();
  // Activated in the reverse of the configured order, so the record must follow the calls and not
  // the library list.
  libraries->Item(2)->Activate();
  libraries->Item(1)->Activate();
  EXPECT_EQ(world.Dm->Events().Activations, (std::vector<std::string>{"Lib2", "LIB1"}));
}

TEST_F(DmObjectsTest, GetProfileAndProjectFindExistingDocumentsOnly) {
  auto library = LoggedOnApplication()->PrimaryLibrary();
  auto profile = library->GetProfile(101);
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->DocNumber(), 101);
  EXPECT_EQ(profile->Library()->Name(), "LIB1");
  auto project = library->GetProject(103);
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(project->DocNumber(), 103);

  // 5001 does exist, but as the key of another column; accepting it would return the wrong
  // document.
  EXPECT_EQ(library->GetProfile(5001), nullptr) << "a PROFILE.SYSTEM_ID is not a document number";
  EXPECT_EQ(library->GetProject(999), nullptr);
  // A document that is not found is reported by null alone and leaves the library's error at 0, so
  // callers have to check the pointer.
  EXPECT_EQ(library->ErrorInfo().ErrNumber, 0);
}

TEST_F(DmObjectsTest, GetProfileFaultRaisesAndSetsTheLibraryError) {
  auto library = LoggedOnApplication()->PrimaryLibrary();
  world.Dm->GetFaults().GetProfileRaises = {101};
  EXPECT_THROW(library->GetProfile(101), PlatformError);
  EXPECT_EQ(library->ErrorInfo().ErrNumber, dmsim::kDmErrProfileUnavailable);
  EXPECT_FALSE(library->ErrorInfo().ErrDescription.empty());
  // This goes through a new application object, so the error must be kept for the library and not
  // in the object whose call failed.
  EXPECT_EQ(LoggedOnApplication()->PrimaryLibrary()->ErrorInfo().ErrNumber,
            dmsim::kDmErrProfileUnavailable)
      << "every object of the library sees its last error";

  // The fault for 101 is still set; 102 is not in its list and can be fetched.
  EXPECT_NE(library->GetProfile(102), nullptr);
  EXPECT_EQ(library->ErrorInfo().ErrNumber, 0) << "a successful call clears the error";

  // This value matches every document number, and the same fault also covers GetProject.
  world.Dm->GetFaults().GetProfileRaises = {dmsim::kAnyDocument};
  EXPECT_THROW(library->GetProject(102), PlatformError);
}

TEST_F(DmObjectsTest, DisplayShowsTheProfileDialog) {
  LoggedOnApplication()->PrimaryLibrary()->GetProfile(103)->Display(0);
  ASSERT_EQ(world.Ui.DisplayedProfiles.size(), 1u);
  EXPECT_EQ(world.Ui.DisplayedProfiles[0], (std::pair<std::string, std::int32_t>{"LIB1", 103}));
}

TEST_F(DmObjectsTest, SearchFormReturnsTheChosenProfiles) {
  auto form = world.Dm->Factory().CreateSearchForm();
  form->SetPrompt("Select documents to add to Stockade queue:");
  // Of the four choices, 777 is no document and LIB9 no library, so 103 and 101 remain. They keep
  // the order of choice instead of being sorted by number.
  world.Ui.SearchChoices.push_back(std::vector<platform::ui::ChosenDocument>{
      {"lib1", 103}, {"LIB1", 777}, {"LIB9", 101}, {"LIB1", 101}});
  ASSERT_TRUE(form->Show(0));
  EXPECT_EQ(world.Ui.LastSearchPrompts,
            (std::vector<std::string>{"Select documents to add to Stockade queue:"}));

  auto results = form->Results();
  ASSERT_EQ(results->Count(), 2) << "documents that do not exist are not among the results";
  EXPECT_EQ(results->Item(1)->DocNumber(), 103);
  EXPECT_EQ(results->Item(1)->Library()->Name(), "LIB1");
  EXPECT_EQ(results->Item(2)->DocNumber(), 101);
  // Reading past the end gives null here, whereas the library and parameter collections raise an
  // error.
  EXPECT_EQ(results->Item(3), nullptr);

  world.Ui.SearchChoices.push_back(std::nullopt);
  EXPECT_FALSE(form->Show(0));
  // The canceled dialog also drops the two earlier results, so old documents cannot be processed a
  // second time.
  EXPECT_EQ(form->Results()->Count(), 0);

  world.Ui.SearchChoices.push_back(std::vector<platform::ui::ChosenDocument>{});
  // Confirming an empty choice counts as a cancel, so a true result means that something was
  // chosen.
  EXPECT_FALSE(form->Show(0)) << "nothing chosen";
}

}  // namespace
