// The module windows' tray icons in a real notification area: trayer runs
// in this test's own Xvfb, so wxTaskBarIcon::IsAvailable() holds.
#include <gtest/gtest.h>

#include <string>

#include <wx/filefn.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "download/DLPModuleFrame.h"
#include "window/DLPModuleTaskIcon.h"
#include "hostlink/StringCatalog.h"
#include "support/WxTestUtil.h"
#include "upload/ULPModuleFrame.h"

namespace {

class ModuleWindowTrayTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!wxFileExists("/usr/bin/trayer")) GTEST_SKIP() << "trayer is not installed";
    m_trayer = wxExecute("/usr/bin/trayer --edge top --align right --widthtype pixel --width 96",
                         wxEXEC_ASYNC | wxEXEC_MAKE_GROUP_LEADER);
    ASSERT_GT(m_trayer, 0);
    ASSERT_TRUE(PumpUntil([] { return wxTaskBarIcon::IsAvailable(); }, 10000));
  }
  void TearDown() override {
    if (m_trayer > 0) wxKill(m_trayer, wxSIGTERM, nullptr, wxKILL_CHILDREN);
    delete StringCatalog::Get();
  }
  long m_trayer = 0;
};

// Each window puts its idle icon into the tray when it is made; the tray's
// Minimize hides the window, a double click brings it back.
template <class Frame>
void CheckTray(const char* tooltip) {
  SCOPED_TRACE(tooltip);
  auto* frame = new Frame;
  frame->SetupWindow("en");
  DLPModuleTaskIcon* tray = frame->GetTrayIcon();
  ASSERT_NE(tray, nullptr);
  EXPECT_TRUE(tray->IsIconInstalled());
  EXPECT_EQ(tray->GetShownPicture(), 0);
  EXPECT_EQ(tray->GetShownTooltip(), tooltip);

  frame->Show();
  ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
  wxCommandEvent minimize(wxEVT_MENU, DLPModuleTaskIcon::ID_TRAY_MINIMIZE);
  tray->ProcessEvent(minimize);
  EXPECT_FALSE(frame->IsShown());
  EXPECT_FALSE(frame->IsIconized());

  wxTaskBarIconEvent click(wxEVT_TASKBAR_LEFT_DCLICK, tray);
  tray->ProcessEvent(click);
  EXPECT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));

  // Exit asks the window to close; it goes, and its icon with it.
  wxWeakRef<Frame> ref(frame);
  wxCommandEvent exit(wxEVT_MENU, DLPModuleTaskIcon::ID_TRAY_EXIT);
  tray->ProcessEvent(exit);
  EXPECT_TRUE(PumpUntil([&] { return !ref; }));
  if (ref) delete frame;
}

TEST_F(ModuleWindowTrayTest, WindowsShowTheirIconAndHideToTheTray) {
  CheckTray<ULPModuleFrame>("QuenUL+");
  PumpFor(10);
  CheckTray<DLPModuleFrame>("QuenDL+");
}

}  // namespace
