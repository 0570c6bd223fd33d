// The DM settings viewer's logic where the DM session is not as usual.

#include "admin/tarn_options.h"

#include "admin_fixture.h"

namespace stockade {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class TarnOptionsTest : public AdminFixture {};

TEST_F(TarnOptionsTest, WithoutALibraryObjectTheViewerOpensEmptyAndSwitchesNothingOnClosing) {
  Session& s = Start();
  // Dropped before the viewer is built, so Form_Load meets a session without a library and stops
  // after one critical message.
  s.Dm.LibObject.reset();
  TarnOptions viewer(s);
  viewer.Form_Load();
  ASSERT_EQ(h.ui.Messages.size(), 1u);
  EXPECT_EQ(h.ui.Messages[0].Prompt, "Library object not set - cannot continue");
  EXPECT_EQ(h.ui.Messages[0].Style, platform::ui::kMbCritical);
  EXPECT_THAT(viewer.LibList, IsEmpty());
  EXPECT_THAT(viewer.PropertyItems, IsEmpty());
  EXPECT_EQ(viewer.PropertyResult, "");
  // With no opening library recorded, closing has nothing to switch back to.
  EXPECT_EQ(viewer.OpeningLibrary, "");
  viewer.Form_Unload();
  EXPECT_EQ(s.Dm.LibObject, nullptr);
}

TEST_F(TarnOptionsTest, ALibraryWithoutParametersAndPickingTheCurrentLibraryAgain) {
  // Index 1 is LIB2, connected below; without parameters its property list is empty and
  // PropertyIndex stays at -1.
  h.fx.Config().Libraries[1].Parameters.clear();
  Session& s = Start();
  ASSERT_TRUE(s.ConnectLibrary("LIB2"));
  TarnOptions viewer(s);
  viewer.Form_Load();
  EXPECT_THAT(viewer.LibList, ElementsAre("LIB1", "LIB2"));
  EXPECT_EQ(viewer.LibIndex, 1);
  EXPECT_THAT(viewer.PropertyItems, IsEmpty());
  EXPECT_EQ(viewer.PropertyIndex, -1);
  EXPECT_EQ(viewer.PropertyResult, "");
  // The current library again: no switch.
  const int yields = h.ui.YieldCount;
  viewer.ComboLibList_Click(1);
  // The library name would be the same after a needless switch, so the yield count is compared as
  // well.
  EXPECT_EQ(h.ui.YieldCount, yields);
  EXPECT_EQ(s.CurrentLibraryName(), "LIB2");
  viewer.ComboLibList_Click(0);
  EXPECT_EQ(s.CurrentLibraryName(), "LIB1");
  // Closing returns to LIB2, current when the form loaded, although LIB1 was picked since, and
  // then forgets it.
  viewer.Form_Unload();
  EXPECT_EQ(s.CurrentLibraryName(), "LIB2");
  EXPECT_EQ(viewer.OpeningLibrary, "");
}

}  // namespace
}  // namespace stockade
