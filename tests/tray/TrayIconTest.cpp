// The tray icon's states, pictures, tooltip, menu and commands (no
// notification area in this Xvfb: IsAvailable() is false).
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include <wx/menu.h>

#include "TrayTestSupport.h"
#include "window/DLPModuleTaskIcon.h"
#include "support/WxTestUtil.h"

namespace {

// Fixture giving each test a fresh RecordingFrame and icon; there is no notification area here, so
// IsAvailable() is false.
class TrayIconTest : public ::testing::Test {
protected:
  void SetUp() override {
    UseLanguage("en");
    frame = new RecordingFrame;
    icon = new DLPModuleTaskIcon(frame);
  }
  void TearDown() override {
    // The icon is deleted before the frame it refers to; Destroy on a top-level window is
    // deferred, so an always-true PumpUntil runs pending events to finish it.
    delete icon;
    frame->Destroy();
    PumpUntil([] { return true; });
  }
  RecordingFrame* frame = nullptr;
  DLPModuleTaskIcon* icon = nullptr;
};

TEST_F(TrayIconTest, NothingIsShownBeforeTheFirstState) {
  // -1 means no picture has been shown yet.
  EXPECT_EQ(icon->GetShownPicture(), -1);
  EXPECT_EQ(icon->GetAnimationTimer(), nullptr);
  EXPECT_FALSE(icon->IsQuitRequested());
}

// Each row is one SetState call, and timerId 0 means no timer may exist afterwards; the live count
// never exceeds one above the start, so a repeated busy state or a direction switch replaces the
// timer rather than adding one.
TEST_F(TrayIconTest, EveryStateChangeLeavesAtMostOneTimer) {
  const struct {
    bool upload;
    bool busy;
    int timerId;  // 0: no timer
  } steps[] = {
      {false, true, DLPModuleTaskIcon::ID_TIMER_DOWNLOAD},
      {false, true, DLPModuleTaskIcon::ID_TIMER_DOWNLOAD},  // busy twice
      {true, true, DLPModuleTaskIcon::ID_TIMER_UPLOAD},     // direction switch
      {true, false, 0},
      {true, false, 0},
      {false, true, DLPModuleTaskIcon::ID_TIMER_DOWNLOAD},
  };
  // Counting from before leaves out timers owned by anything else, so only this icon's timer is
  // measured.
  const int before = DLPModuleTaskIcon::LiveAnimationTimers();
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    icon->SetState(steps[i].upload, steps[i].busy);
    const wxTimer* timer = icon->GetAnimationTimer();
    if (steps[i].timerId == 0) {
      EXPECT_EQ(timer, nullptr);
      EXPECT_EQ(DLPModuleTaskIcon::LiveAnimationTimers(), before);
      EXPECT_EQ(icon->GetShownPicture(), 0);
    } else {
      ASSERT_NE(timer, nullptr);
      EXPECT_TRUE(timer->IsRunning());
      EXPECT_FALSE(timer->IsOneShot());
      // A repeating 150 ms timer whose id tells the direction; each busy SetState restarts the
      // animation at frame 0.
      EXPECT_EQ(timer->GetInterval(), 150);
      EXPECT_EQ(timer->GetId(), steps[i].timerId);
      EXPECT_EQ(DLPModuleTaskIcon::LiveAnimationTimers(), before + 1);
      EXPECT_EQ(icon->GetFrame(), 0);
    }
  }
  // Deleting the icon must free its running timer; a new icon is made so that TearDown has one to
  // delete.
  delete icon;
  icon = nullptr;
  EXPECT_EQ(DLPModuleTaskIcon::LiveAnimationTimers(), before);
  icon = new DLPModuleTaskIcon(frame);
}

// Records each change of picture until seven have been seen; with five animation pictures the
// sequence wraps from 5 back to 1.
TEST_F(TrayIconTest, AnimationShowsPicturesOneToFiveThenFromOneAgain) {
  for (bool upload : {true, false}) {
    SCOPED_TRACE(upload ? "upload" : "download");
    icon->SetState(upload, true);
    std::vector<int> shown;
    ASSERT_TRUE(PumpUntil([&] {
      const int p = icon->GetShownPicture();
      // p > 0 skips the idle picture, and comparing with the last entry ignores the same picture
      // seen on several pumps.
      if (p > 0 && (shown.empty() || shown.back() != p)) shown.push_back(p);
      return shown.size() >= 7;
    }));
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 4, 5, 1, 2}));
    icon->SetState(upload, false);
    EXPECT_EQ(icon->GetShownPicture(), 0);
  }
}

// An empty tooltip shows the direction's product text (download QuenDL+, upload QuenUL+); a
// nonempty one is shown as given, both when idle and while animating.
TEST_F(TrayIconTest, TooltipFallsBackToTheDirectionsProductText) {
  const struct {
    const char* tooltip;
    bool upload;
    const char* expected;
  } cases[] = {
      {"", false, "QuenDL+"},
      {"", true, "QuenUL+"},
      {"Weekly Reports", false, "Weekly Reports"},
      {"Weekly Reports", true, "Weekly Reports"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tooltip) + (c.upload ? " upload" : " download"));
    // A new icon for each case, so that no tooltip from an earlier case carries over.
    delete icon;
    icon = new DLPModuleTaskIcon(frame);
    icon->SetTooltip(wxString::FromUTF8(c.tooltip));
    icon->SetState(c.upload, false);
    EXPECT_EQ(icon->GetShownTooltip(), c.expected);
    icon->SetState(c.upload, true);
    ASSERT_TRUE(PumpUntil([&] { return icon->GetShownPicture() == 1; }));
    EXPECT_EQ(icon->GetShownTooltip(), c.expected);
  }
}

// SetTooltip does not change the shown tooltip by itself; the next SetState applies it along with
// the picture.
TEST_F(TrayIconTest, ANewTooltipShowsWithTheNextPicture) {
  icon->SetState(false, false);
  icon->SetTooltip("Title");
  EXPECT_EQ(icon->GetShownTooltip(), "QuenDL+");
  icon->SetState(false, false);
  EXPECT_EQ(icon->GetShownTooltip(), "Title");
}

TEST_F(TrayIconTest, MenuHasOpenMinimizeSeparatorExitInTheLanguage) {
  const struct {
    const char* language;
    const char* open;
    const char* minimize;
    const char* exit;
  } cases[] = {
      {"en", "Open", "Minimize To Tray", "Exit"},
      {"ko", "다운로드 창열기", "트레이로 최소화", "종료"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    UseLanguage(c.language);
    // The test owns the built menu, so unique_ptr deletes it; labels come from the catalog's
    // current language.
    std::unique_ptr<wxMenu> menu(icon->BuildMenu());
    ASSERT_EQ(menu->GetMenuItemCount(), 4u);
    const wxMenuItemList& items = menu->GetMenuItems();
    EXPECT_EQ(items[0]->GetId(), 10001);
    EXPECT_EQ(items[0]->GetItemLabel(), wxString::FromUTF8(c.open));
    EXPECT_EQ(items[1]->GetId(), 10004);
    EXPECT_EQ(items[1]->GetItemLabel(), wxString::FromUTF8(c.minimize));
    EXPECT_TRUE(items[2]->IsSeparator());
    EXPECT_EQ(items[3]->GetId(), 10005);
    EXPECT_EQ(items[3]->GetItemLabel(), wxString::FromUTF8(c.exit));
  }
  // Switches back to English so that later tests do not run in Korean.
  UseLanguage("en");
}

TEST_F(TrayIconTest, ExitSetsTheQuitFlagAndAsksTheWindowToClose) {
  wxCommandEvent exitCommand(wxEVT_MENU, DLPModuleTaskIcon::ID_TRAY_EXIT);
  icon->ProcessEvent(exitCommand);
  EXPECT_TRUE(icon->IsQuitRequested());
  // RecordingFrame vetoes the close, so the frame stays alive for the remaining checks.
  EXPECT_EQ(frame->closeRequests, 1);
  EXPECT_TRUE(frame->lastCanVeto) << "the window must be asked, not forced";
  // The flag stays set.
  icon->SetState(false, false);
  EXPECT_TRUE(icon->IsQuitRequested());
}

TEST_F(TrayIconTest, OpenAndDoubleClickBringTheHiddenWindowBack) {
  const struct {
    const char* name;
    std::function<void()> act;
  } cases[] = {
      {"menu Open",
       [&] {
         wxCommandEvent open(wxEVT_MENU, DLPModuleTaskIcon::ID_TRAY_OPEN);
         icon->ProcessEvent(open);
       }},
      {"double click",
       [&] {
         wxTaskBarIconEvent click(wxEVT_TASKBAR_LEFT_DCLICK, icon);
         icon->ProcessEvent(click);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    frame->Hide();
    ASSERT_FALSE(frame->IsShown());
    c.act();
    EXPECT_TRUE(frame->IsShown());
    // Bringing the window back must not go through a close request.
    EXPECT_EQ(frame->closeRequests, 0);
  }
}

// HideToTray with an explicit flag decides by that flag; without one, and through the minimize
// command, it uses the real availability, which is false here, so the window stays shown.
TEST_F(TrayIconTest, HidingToTheTrayHidesOnlyWhereATrayExists) {
  ASSERT_FALSE(wxTaskBarIcon::IsAvailable()) << "this program runs without a tray";
  const struct {
    const char* name;
    std::function<void()> act;
    bool shownAfter;
  } cases[] = {
      {"tray available", [&] { DLPModuleTaskIcon::HideToTray(frame, true); }, false},
      {"no tray", [&] { DLPModuleTaskIcon::HideToTray(frame, false); }, true},
      {"menu here, no tray",
       [&] {
         wxCommandEvent minimize(wxEVT_MENU, DLPModuleTaskIcon::ID_TRAY_MINIMIZE);
         icon->ProcessEvent(minimize);
       },
       true},
      {"window code here, no tray", [&] { DLPModuleTaskIcon::HideToTray(frame); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    frame->Show();
    // The frame must be on screen first, so a hide has something to undo.
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    c.act();
    EXPECT_EQ(frame->IsShown(), c.shownAfter);
    // Undoes any iconizing a case caused, so the next case starts from a normal window.
    if (frame->IsIconized()) frame->Restore();
  }
}

}  // namespace
