// The tray icon with a real notification area: trayer runs in this Xvfb.
#include <gtest/gtest.h>

#include <wx/filefn.h>
#include <wx/utils.h>

#include "TrayTestSupport.h"
#include "window/DLPModuleTaskIcon.h"
#include "support/WxTestUtil.h"

namespace {

// Fixture that starts a trayer panel to act as the notification area and then waits until
// wxTaskBarIcon reports a tray; every test is skipped where the trayer binary is absent.
class TrayAvailableTest : public ::testing::Test {
protected:
  void SetUp() override {
    UseLanguage("en");
    wxString trayer;
    if (!wxFileExists("/usr/bin/trayer")) GTEST_SKIP() << "trayer is not installed";
    // wxEXEC_MAKE_GROUP_LEADER puts trayer in its own process group, so TearDown's wxKILL_CHILDREN
    // can end it together with any children.
    m_trayer = wxExecute("/usr/bin/trayer --edge top --align right --widthtype pixel --width 96",
                         wxEXEC_ASYNC | wxEXEC_MAKE_GROUP_LEADER);
    ASSERT_GT(m_trayer, 0);
    // The panel registers some time after launch, so events are pumped until a tray is reported
    // (limit 10000) rather than checking at once.
    ASSERT_TRUE(PumpUntil([] { return wxTaskBarIcon::IsAvailable(); }, 10000));
  }
  void TearDown() override {
    // m_trayer stays 0 when SetUp skipped before launching, so nothing is killed then.
    if (m_trayer > 0) wxKill(m_trayer, wxSIGTERM, nullptr, wxKILL_CHILDREN);
  }
  long m_trayer = 0;
};

TEST_F(TrayAvailableTest, IconShowsAndMinimizeHidesTheWindow) {
  auto* frame = new RecordingFrame;
  // Declared before the inner block, so the frame is destroyed only after the icon in that block
  // is gone.
  FrameDestroyer destroyer{frame};
  {
    DLPModuleTaskIcon icon(frame);
    // Construction alone installs no icon; the first SetState does.
    EXPECT_FALSE(icon.IsIconInstalled());
    icon.SetTooltip("Weekly Reports");
    icon.SetState(false, false);
    EXPECT_TRUE(icon.IsIconInstalled());
    EXPECT_EQ(icon.GetShownTooltip(), "Weekly Reports");

    icon.SetState(false, true);
    // While busy the picture advances on a timer, so events are pumped until picture 2 appears.
    ASSERT_TRUE(PumpUntil([&] { return icon.GetShownPicture() == 2; }));
    EXPECT_TRUE(icon.IsIconInstalled());

    frame->Show();
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    wxCommandEvent minimize(wxEVT_MENU, DLPModuleTaskIcon::ID_TRAY_MINIMIZE);
    icon.ProcessEvent(minimize);
    // With a tray present, the minimize command hides the window instead of leaving it shown.
    EXPECT_FALSE(frame->IsShown());

    DLPModuleTaskIcon::HideToTray(frame);  // the windows' path, same decision
    EXPECT_FALSE(frame->IsShown());

    wxTaskBarIconEvent click(wxEVT_TASKBAR_LEFT_DCLICK, &icon);
    icon.ProcessEvent(click);
    EXPECT_TRUE(frame->IsShown());
    // Back to the idle state before the icon leaves scope, so no animation timer is left running.
    icon.SetState(false, false);
  }
}

}  // namespace
