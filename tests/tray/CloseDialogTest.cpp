// The close dialog: its three end codes, texts from the catalog and a close
// request that it ignores.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <wx/button.h>
#include <wx/statbmp.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include "TrayTestSupport.h"
#include "window/DLCloseDialog.h"
#include "support/WxTestUtil.h"

namespace {

// Runs `during` once the modal dialog is on screen, then returns the code
// ShowModal ended with.
int ShowAndDo(DLCloseDialog& dialog, std::function<void()> during) {
  // CallAfter queues the work, so it runs inside the modal loop that ShowModal starts below. If
  // the dialog never shows, EndModal(-1) ends that loop so the test fails instead of hanging.
  dialog.CallAfter([&dialog, during] {
    if (!PumpUntil([&] { return dialog.IsShownOnScreen(); })) {
      ADD_FAILURE() << "dialog never appeared";
      dialog.EndModal(-1);
      return;
    }
    during();
  });
  return dialog.ShowModal();
}

wxButton* ButtonOf(wxWindow& dialog, int id) {
  // Null when no child has that id or when that child is not a wxButton.
  return dynamic_cast<wxButton*>(dialog.FindWindow(id));
}

// A wxEVT_BUTTON sent straight to the button's handlers stands in for a click with no simulated
// input. The ASSERT returns from this void function early when the button is missing.
void Press(wxWindow& dialog, int id) {
  wxButton* button = ButtonOf(dialog, id);
  ASSERT_NE(button, nullptr);
  wxCommandEvent click(wxEVT_BUTTON, id);
  click.SetEventObject(button);
  button->ProcessWindowEvent(click);
}

class CloseDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    UseLanguage("en");
    parent = new wxFrame(nullptr, wxID_ANY, "QuenDL+", wxDefaultPosition, wxSize(450, 340));
    parent->Show();
  }
  void TearDown() override { parent->Destroy(); }
  wxFrame* parent = nullptr;
};

// One dialog is reused for three modal runs, so each code is checked on a dialog that has already
// ended once.
TEST_F(CloseDialogTest, EachButtonEndsTheDialogWithItsCode) {
  DLCloseDialog dialog(parent);
  for (int code : {1018, 1019, 1020}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(ShowAndDo(dialog, [&] { Press(dialog, code); }), code);
  }
}

TEST_F(CloseDialogTest, AMouseClickOnQuitEndsWith1018) {
  DLCloseDialog dialog(parent);
  const int code = ShowAndDo(dialog, [&] {
    wxButton* quit = ButtonOf(dialog, 1018);
    wxUIActionSimulator sim;
    // The pointer is put 10 by 8 pixels in from the button's top-left corner so the click lands
    // inside the button.
    sim.MouseMove(quit->GetScreenRect().GetPosition() + wxPoint(10, 8));
    PumpUntil([] { return true; });
    sim.MouseClick();
    // Should the click be lost, end the dialog so the test reports it.
    if (!PumpUntil([&] { return !dialog.IsModal(); })) dialog.EndModal(-1);
  });
  EXPECT_EQ(code, 1018);
}

TEST_F(CloseDialogTest, AltQAndAltTAnswerFromTheKeyboard) {
  const struct {
    int key;
    int code;
  } cases[] = {{'T', 1019}, {'Q', 1018}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    DLCloseDialog dialog(parent);
    const int code = ShowAndDo(dialog, [&] {
      wxUIActionSimulator sim;
      // Without a window manager the keyboard follows the pointer.
      sim.MouseMove(dialog.GetScreenRect().GetPosition() + wxPoint(20, 20));
      PumpUntil([] { return true; });
      dialog.Raise();
      dialog.SetFocus();
      PumpUntil([] { return true; });
      sim.Char(c.key, wxMOD_ALT);
      if (!PumpUntil([&] { return !dialog.IsModal(); })) dialog.EndModal(-1);
    });
    EXPECT_EQ(code, c.code);
  }
}

TEST_F(CloseDialogTest, ACloseRequestIsIgnoredUntilAButtonAnswers) {
  DLCloseDialog dialog(parent);
  bool stillOpen = false;
  const int code = ShowAndDo(dialog, [&] {
    // Close() returns false when the close event is vetoed, and the dialog must then still be
    // modal and shown.
    EXPECT_FALSE(dialog.Close());  // as Alt+F4 or the window manager would ask
    PumpUntil([] { return true; });
    stillOpen = dialog.IsModal() && dialog.IsShown();
    // Escape is no answer either.
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    dialog.ProcessWindowEvent(escape);
    stillOpen = stillOpen && dialog.IsModal();
    Press(dialog, 1019);
  });
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(code, 1019);
}

TEST_F(CloseDialogTest, LayoutSizesPictureAndMessage) {
  const struct {
    const char* language;
    const char* message;
  } cases[] = {
      {"en", "Do you want to stop downloading?"},
      {"ko", "전송을 종료하시겠습니까?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    UseLanguage(c.language);
    DLCloseDialog dialog(parent);
    // Sized from its contents, never below its least size in
    // scale-independent pixels.
    const wxSize client = dialog.GetClientSize();
    // The least size is in scale-independent pixels, so at 150% scaling 400x100 becomes 600x150,
    // and the client area must reach both that and the sizer's minimum.
    const wxSize least = dialog.FromDIP(wxSize(400, 100));
    const wxSize need = dialog.GetSizer()->GetMinSize();
    EXPECT_GE(client.x, std::max(least.x, need.x));
    EXPECT_GE(client.y, std::max(least.y, need.y));
    wxStaticBitmap* picture = nullptr;
    wxStaticText* message = nullptr;
    // Only grandchildren are searched, meaning the children of each direct child panel, so the
    // last bitmap and text found there are the ones checked.
    for (wxWindow* panel : dialog.GetChildren())
      for (wxWindow* w : panel->GetChildren()) {
        if (auto* p = dynamic_cast<wxStaticBitmap*>(w)) picture = p;
        if (auto* t = dynamic_cast<wxStaticText*>(w)) message = t;
      }
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(picture->GetBitmap().GetSize(), wxSize(32, 32));
    EXPECT_EQ(message->GetLabel(), wxString::FromUTF8(c.message));
    for (int id : {1018, 1019, 1020}) {
      SCOPED_TRACE(id);
      wxButton* button = ButtonOf(dialog, id);
      ASSERT_NE(button, nullptr);
      // As wide as its label needs, and inside the dialog.
      EXPECT_GE(button->GetSize().x, button->GetBestSize().x);
      wxRect inDialog = button->GetRect();
      // The button's rect is relative to its parent panel, so it is shifted by the panel's
      // position into dialog client coordinates before the containment check.
      inDialog.Offset(button->GetParent()->GetPosition());
      EXPECT_TRUE(wxRect(dialog.GetClientSize()).Contains(inDialog));
    }
  }
  // English is restored so later tests that do not set a language start from "en".
  UseLanguage("en");
}

TEST_F(CloseDialogTest, TextsComeFromTheCatalogWithTheShortcuts) {
  const struct {
    const char* language;
    const char* title;
    const char* quit;
    const char* minimize;
    const char* cancel;
  } cases[] = {
      {"en", "Alert", "Quit(&Q)", "Minimize to Tray(&T)", "Cancel"},
      {"ko", "알림", "전송종료(&Q)", "트레이로 최소화(&T)", "취소"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    UseLanguage(c.language);
    DLCloseDialog dialog(parent);
    EXPECT_EQ(dialog.GetTitle(), wxString::FromUTF8(c.title));
    EXPECT_EQ(ButtonOf(dialog, 1018)->GetLabel(), wxString::FromUTF8(c.quit));
    EXPECT_EQ(ButtonOf(dialog, 1019)->GetLabel(), wxString::FromUTF8(c.minimize));
    EXPECT_EQ(ButtonOf(dialog, 1020)->GetLabel(), wxString::FromUTF8(c.cancel));
    // The caption stays, but with neither a system menu nor a close box the title bar offers no
    // way to close, and only the buttons answer.
    const long style = dialog.GetWindowStyleFlag();
    EXPECT_TRUE(style & wxCAPTION);
    EXPECT_FALSE(style & wxSYSTEM_MENU);
    EXPECT_FALSE(style & wxCLOSE_BOX);
  }
  UseLanguage("en");
}

}  // namespace
