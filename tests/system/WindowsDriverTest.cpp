// quen-host's Windows drivers against real wxMSW controls of a frame in
// this process: found by the texts a user reads (English and Korean),
// pressed, ticked and read back, the way quen-host reaches the module.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "AccessibleDriver.h"
#include "DesktopDriver.h"

namespace {

using Kind = AccessibleDriver::Kind;

bool PumpUntil(const std::function<bool()>& done, int limitMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    wxTheApp->Yield(true);
    wxMilliSleep(10);
  }
  return true;
}

class DriverFrame : public wxFrame {
public:
  // The title mixes ASCII and Korean, so every check of `found.window` or `WindowTitle` also
  // checks that the drivers hand back a non-ASCII title intact as UTF-8.
  DriverFrame() : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8("Driver test 시험")) {
    auto* panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The `&` marks Q as the mnemonic that the desktop test presses with Alt+Q, while the
    // accessible name is expected without the mark.
    quit = new wxButton(panel, wxID_ANY, "&Quit");
    korean = new wxButton(panel, wxID_ANY, wxString::FromUTF8("전체선택"));
    later = new wxButton(panel, wxID_ANY, "Later");
    // Disabled so that the lookup must still find it but report `enabled` as false.
    later->Disable();
    // The "(&A)" form is expected back as the name "Apply(A)", yet the test finds it by "Apply"
    // alone and presses it with Alt+A.
    apply = new wxCheckBox(panel, wxID_ANY, "Apply(&A)");
    // wxRB_GROUP opens a group that takes in Two, so selecting Two must clear One, and the test
    // reads both back.
    one = new wxRadioButton(panel, wxID_ANY, "One", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    two = new wxRadioButton(panel, wxID_ANY, "Two");
    // The label is found by its leading text "현재파일" alone, unlike buttons, which must match their
    // whole label.
    label = new wxStaticText(panel, wxID_ANY, wxString::FromUTF8("현재파일 : a.txt"));
    hidden = new wxButton(panel, wxID_ANY, "Hidden");
    // Hidden but still a child in the sizer, so the lookup is expected to skip it rather than not
    // know it.
    hidden->Hide();
    for (wxWindow* w : std::initializer_list<wxWindow*>{quit, korean, later, apply, one, two, label, hidden})
      sizer->Add(w, 0, wxALL, 2);
    panel->SetSizer(sizer);
    quit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ++quitClicks; });
    korean->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ++koreanClicks; });
    // Close requests are counted and vetoed, so a close-box test can see the request while the
    // frame stays alive for TearDown to destroy.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
      ++closeRequests;
      e.Veto();
    });
  }

  wxButton *quit, *korean, *later, *hidden;
  wxCheckBox* apply;
  wxRadioButton *one, *two;
  wxStaticText* label;
  int quitClicks = 0, koreanClicks = 0, closeRequests = 0;
};

class WindowsDriver : public ::testing::Test {
protected:
  // The frame must be on screen before the driver connects or looks, and the process id is this
  // process's, since the controls live here.
  void SetUp() override {
    frame = new DriverFrame;
    frame->Show();
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    pid = static_cast<int>(wxGetProcessId());
    ASSERT_TRUE(driver.Connect()) << driver.Error();
  }
  void TearDown() override {
    // Destroy on a top-level window defers deletion to idle time, so events are pumped for 50 ms
    // (the predicate is never true) to let it go before the next test builds a new frame.
    frame->Destroy();
    PumpUntil([] { return false; }, 50);
  }

  // A failed lookup is a non-fatal failure naming the text and the driver's error, and it returns
  // a default Found so the test can go on to its other checks.
  AccessibleDriver::Found Look(Kind kind, const std::string& text, const std::string& title = "") {
    AccessibleDriver::Found found;
    EXPECT_TRUE(driver.Look(pid, title, kind, text, &found)) << text << " " << driver.Error();
    return found;
  }

  DriverFrame* frame = nullptr;
  int pid = 0;
  AccessibleDriver driver;
  DesktopDriver desktop;
};

TEST_F(WindowsDriver, FindsControlsByTheTextsAUserReads) {
  struct Case {
    Kind kind;
    const char* wanted;
    const char* name;  // as reported: without the mnemonic mark
    bool enabled;
  } cases[] = {
      {Kind::PushButton, "Quit", "Quit", true},
      {Kind::PushButton, "전체선택", "전체선택", true},
      {Kind::PushButton, "Later", "Later", false},
      {Kind::CheckBox, "Apply", "Apply(A)", true},
      {Kind::RadioButton, "Two", "Two", true},
      {Kind::Label, "현재파일", "현재파일 : a.txt", true},
  };
  // Each case finds a control by the text a user reads and then checks the name as reported, the
  // enclosing window's title, the enabled state and that it is placed on screen.
  for (const auto& c : cases) {
    const auto found = Look(c.kind, c.wanted);
    EXPECT_EQ(found.name, c.name);
    EXPECT_EQ(found.window, "Driver test 시험");
    EXPECT_EQ(found.enabled, c.enabled) << c.wanted;
    EXPECT_TRUE(found.placed);
  }
  AccessibleDriver::Found found;
  EXPECT_FALSE(driver.Look(pid, "", Kind::PushButton, "Hidden", &found)) << "a hidden control is not offered";
  EXPECT_FALSE(driver.Look(pid, "", Kind::PushButton, "Apply", &found)) << "a check box is no push button";
  EXPECT_FALSE(driver.Look(pid, "", Kind::PushButton, "전체", &found)) << "buttons match whole labels";
  EXPECT_FALSE(driver.Look(pid, "Other", Kind::PushButton, "Quit", &found)) << "only windows with the title";
  EXPECT_FALSE(driver.Look(pid + 4, "", Kind::PushButton, "Quit", &found)) << "only the process asked for";
  // None of the misses above may set an error, because a control that is not there is an answer
  // and not a failure.
  EXPECT_TRUE(driver.Error().empty());
}

TEST_F(WindowsDriver, PressesTicksAndSelectsAsAUserWould) {
  // Pressing only posts work to this process's own event loop, so the click count is polled while
  // events are pumped instead of being read at once.
  ASSERT_TRUE(driver.Press(Look(Kind::PushButton, "Quit")));
  EXPECT_TRUE(PumpUntil([&] { return frame->quitClicks == 1; }));
  ASSERT_TRUE(driver.Press(Look(Kind::PushButton, "전체선택")));
  EXPECT_TRUE(PumpUntil([&] { return frame->koreanClicks == 1; }));

  // The checked state is read before and after the press, so the test proves the driver reads the
  // tick and does not just report the press.
  EXPECT_FALSE(Look(Kind::CheckBox, "Apply").checked);
  ASSERT_TRUE(driver.Press(Look(Kind::CheckBox, "Apply")));
  EXPECT_TRUE(PumpUntil([&] { return frame->apply->GetValue(); }));
  EXPECT_TRUE(Look(Kind::CheckBox, "Apply").checked) << "the tick is read back";

  ASSERT_TRUE(driver.Press(Look(Kind::RadioButton, "Two")));
  EXPECT_TRUE(PumpUntil([&] { return frame->two->GetValue(); }));
  EXPECT_TRUE(Look(Kind::RadioButton, "Two").checked);
  EXPECT_FALSE(Look(Kind::RadioButton, "One").checked);

  // The label is changed directly and then looked up again with no pumping, so a stale cached name
  // would fail here.
  frame->label->SetLabel(wxString::FromUTF8("현재파일 : 자료.zip"));
  EXPECT_EQ(Look(Kind::Label, "현재파일").name, "현재파일 : 자료.zip") << "a label is read as it is now";
}

TEST_F(WindowsDriver, DesktopFindsWindowsAndPressesKeysOnTheirButtons) {
  // An empty id means that no window matched, and the reason is then in Error().
  const std::string id = desktop.FindWindow("^driver TEST", pid, 2000);  // titles match in any case
  ASSERT_FALSE(id.empty()) << desktop.Error();
  EXPECT_EQ(desktop.WindowTitle(id), "Driver test 시험");
  EXPECT_TRUE(desktop.FindWindow("^Nothing like it$", pid, 0).empty());

  ASSERT_TRUE(desktop.Key(id, "alt+q")) << desktop.Error();  // the button's mnemonic
  EXPECT_TRUE(PumpUntil([&] { return frame->quitClicks == 1; }));
  ASSERT_TRUE(desktop.Key(id, "alt+a")) << desktop.Error();  // the check box's mnemonic
  EXPECT_TRUE(PumpUntil([&] { return frame->apply->GetValue(); }));
  // The key is refused when nothing in the window answers it, rather than being sent blindly.
  EXPECT_FALSE(desktop.Key(id, "alt+z")) << "no control answers Alt+Z";
  EXPECT_FALSE(desktop.Key(id, "ctrl+s")) << "only keys that stand for a button";
}

// Under Wine the close box's request does not reach a bare frame of this
// process within the wait (it does reach the real module, whose close box
// scripts/test-windows presses); not yet understood, so kept aside.
TEST_F(WindowsDriver, DISABLED_CloseBoxAsksTheWindow) {
  const std::string id = desktop.FindWindow("^driver TEST", pid, 2000);
  ASSERT_FALSE(id.empty()) << desktop.Error();
  ASSERT_TRUE(desktop.CloseWindow(id)) << desktop.Error();
  EXPECT_TRUE(PumpUntil([&] { return frame->closeRequests == 1; })) << "the close box asks the window";
}

// Return in a message box (the system's own dialog) presses its default
// button, as answer-box does with the module's version alert.
TEST_F(WindowsDriver, ReturnAnswersAMessageBox) {
  // ShowModal blocks this thread, so the box is found and answered from a timer that fires inside
  // the modal loop, and the timer retries every 50 ms until the box exists.
  bool keyed = false;
  std::string error;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    const std::string box = desktop.FindWindow("^Question$", pid, 0);
    if (box.empty()) {
      timer.StartOnce(50);
      return;
    }
    keyed = desktop.Key(box, "Return");
    // Never left open: a failed key would hold the test in the box.
    if (!keyed) {
      error = desktop.Error();
      desktop.CloseWindow(box);
    }
  });
  timer.StartOnce(100);
  wxMessageDialog box(frame, "Go on?", "Question", wxOK | wxCANCEL);
  // Return presses the default OK button, so the answer is wxID_OK, and if the key fails the box
  // is closed instead, which ends ShowModal and lets `keyed` report the error.
  const int answer = box.ShowModal();
  EXPECT_TRUE(keyed) << error;
  EXPECT_EQ(answer, wxID_OK);
}

}  // namespace
