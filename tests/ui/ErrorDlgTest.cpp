// The network-error dialog shown modally for real, driven from inside its
// modal loop by its own countdown events. A short countdown step keeps the
// runs quick; every action is tied to a step, never to elapsed time.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <algorithm>
#include <functional>
#include <vector>
#include "hostlink/StringCatalog.h"
#include "support/WxTestUtil.h"
#include "ui/ErrorDlg.h"

namespace {

const int kTickMs = 20;

class ErrorDlgFixture : public ::testing::Test {
protected:
  void SetUp() override {
    StringCatalog* catalog = StringCatalog::Get();
    if (!catalog->SetLanguage("en")) RegisterBuiltInCatalogs(*catalog);
    ASSERT_TRUE(catalog->SetLanguage("en"));
  }

  // A dialog whose countdown steps the test watches: before each step the
  // Retry label is recorded and the step is handed to the dialog, unless
  // pressAt names the step, in which case the test presses pressButton in
  // its place (a click landing between two steps). Steps that come before
  // the dialog has painted are held back: a GTK dialog ended before it is
  // mapped is marked shown again by the late map.
  ErrorDlg* Make(int maxShowings, int seconds) {
    auto* dlg = new ErrorDlg(nullptr, maxShowings, seconds, kTickMs);
    dlg->Bind(wxEVT_TIMER, [this, dlg](wxTimerEvent& e) {
      if (!mapped) return;
      ++steps;
      if (steps == pressAt) {
        labelsAtPress.push_back(RetryLabel(dlg));
        Press(dlg, pressButton);
        return;
      }
      labelsBeforeTick.push_back(RetryLabel(dlg));
      e.Skip();
    });
    dlg->Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
      if (e.IsShown()) ++shows;
      else mapped = false;
      e.Skip();
    });
    dlg->Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
      mapped = true;
      e.Skip();
    });
    return dlg;
  }
  void Reset(int pressAtStep, int button) {
    steps = 0;
    pressAt = pressAtStep;
    pressButton = button;
    labelsBeforeTick.clear();
    labelsAtPress.clear();
  }
  static wxButton* Button(ErrorDlg* dlg, int id) {
    return dynamic_cast<wxButton*>(dlg->FindWindow(id));
  }
  static wxString RetryLabel(ErrorDlg* dlg) { return Button(dlg, 1016)->GetLabel(); }
  // A click as the button sends it.
  static void Press(ErrorDlg* dlg, int id) {
    wxButton* button = Button(dlg, id);
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
  }

  int steps = 0;
  int pressAt = 0;  // 0: never
  int pressButton = 1016;
  std::vector<wxString> labelsBeforeTick;
  std::vector<wxString> labelsAtPress;
  int shows = 0;
  bool mapped = false;
};

TEST_F(ErrorDlgFixture, CountdownRunsOutAndRetries) {
  ErrorDlg* dlg = Make(10, 5);
  Reset(0, 0);
  EXPECT_EQ(dlg->ShowModal(), 1016);
  EXPECT_EQ(labelsBeforeTick,
            (std::vector<wxString>{"Retry(5)", "Retry(4)", "Retry(3)", "Retry(2)", "Retry(1)"}));
  EXPECT_EQ(RetryLabel(dlg), "Retry(0)");
  EXPECT_EQ(dlg->GetSecondsLeft(), 0);
  EXPECT_FALSE(dlg->IsCountingDown());
  EXPECT_FALSE(dlg->IsShown());
  EXPECT_EQ(shows, 1);
  dlg->Destroy();
}

TEST_F(ErrorDlgFixture, ButtonsEndTheShowingAndStopTheCountdown) {
  struct Case {
    const char* name;
    int button;
    int afterSteps;  // countdown steps taken before the click
    int result;
    const char* label;
  };
  const std::vector<Case> cases = {
      {"retry at once", 1016, 0, 1016, "Retry(5)"},
      {"cancel at once", 1017, 0, 1017, "Retry(5)"},
      {"cancel after two seconds", 1017, 2, 1017, "Retry(3)"},
      {"retry after three seconds", 1016, 3, 1016, "Retry(2)"},
      {"cancel in the last second", 1017, 4, 1017, "Retry(1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ErrorDlg* dlg = Make(10, 5);
    Reset(c.afterSteps + 1, c.button);
    EXPECT_EQ(dlg->ShowModal(), c.result);
    EXPECT_EQ(static_cast<int>(labelsBeforeTick.size()), c.afterSteps);
    EXPECT_EQ(labelsAtPress, std::vector<wxString>{c.label});
    EXPECT_EQ(RetryLabel(dlg), c.label);
    EXPECT_FALSE(dlg->IsCountingDown());
    // No further steps once a button ended the showing.
    PumpFor(8 * kTickMs);
    EXPECT_EQ(steps, c.afterSteps + 1);
    EXPECT_EQ(RetryLabel(dlg), c.label);
    dlg->Destroy();
  }
}

TEST_F(ErrorDlgFixture, MouseClickOnCancelGivesUp) {
  // A long countdown, so that only the click can end it with 1017.
  ErrorDlg* dlg = Make(10, 500);
  Reset(0, 0);
  bool clicked = false;
  dlg->Bind(wxEVT_TIMER, [&](wxTimerEvent& e) {
    e.Skip();
    if (!mapped || clicked) return;
    clicked = true;
    wxButton* cancel = Button(dlg, 1017);
    wxUIActionSimulator mouse;
    mouse.MouseMove(cancel->GetScreenRect().GetPosition() + cancel->GetSize() / 2);
    mouse.MouseClick();
  });
  EXPECT_EQ(dlg->ShowModal(), 1017);
  EXPECT_TRUE(clicked);
  EXPECT_FALSE(dlg->IsCountingDown());
  dlg->Destroy();
}

TEST_F(ErrorDlgFixture, ACloseRequestGivesUpLikeCancel) {
  // The worker retries on any code but 1017: a close must not become one.
  struct Case {
    const char* name;
    std::function<void(ErrorDlg*)> act;
  };
  const std::vector<Case> cases = {
      {"close request", [](ErrorDlg* dlg) { EXPECT_TRUE(dlg->Close()); }},
      {"forced close", [](ErrorDlg* dlg) { EXPECT_TRUE(dlg->Close(true)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A long countdown, so that only the action can end it early.
    ErrorDlg* dlg = Make(10, 500);
    Reset(0, 0);
    bool acted = false;
    dlg->Bind(wxEVT_TIMER, [&](wxTimerEvent& e) {
      e.Skip();
      if (!mapped || acted) return;
      acted = true;
      c.act(dlg);
    });
    EXPECT_EQ(dlg->ShowModal(), 1017);
    EXPECT_TRUE(acted);
    EXPECT_FALSE(dlg->IsCountingDown());
    const int stepsAtEnd = steps;
    PumpFor(8 * kTickMs);
    EXPECT_EQ(steps, stepsAtEnd);
    dlg->Destroy();
  }
}

TEST_F(ErrorDlgFixture, EachShowingRestartsTheCountdown) {
  ErrorDlg* dlg = Make(10, 5);
  Reset(3, 1017);
  EXPECT_EQ(dlg->ShowModal(), 1017);
  EXPECT_EQ(RetryLabel(dlg), "Retry(3)");
  EXPECT_EQ(dlg->GetShowingsLeft(), 9);

  Reset(0, 0);
  EXPECT_EQ(dlg->ShowModal(), 1016);
  EXPECT_EQ(labelsBeforeTick,
            (std::vector<wxString>{"Retry(5)", "Retry(4)", "Retry(3)", "Retry(2)", "Retry(1)"}));
  EXPECT_EQ(dlg->GetShowingsLeft(), 8);
  EXPECT_EQ(shows, 2);
  dlg->Destroy();
}

TEST_F(ErrorDlgFixture, ShowingsRunOutAndThenCancelWithoutAppearing) {
  struct Case {
    int maxShowings;
  };
  for (const Case& c : std::vector<Case>{{10}, {1}, {0}}) {
    SCOPED_TRACE(c.maxShowings);
    shows = 0;
    ErrorDlg* dlg = Make(c.maxShowings, 5);
    for (int i = 0; i < c.maxShowings; ++i) {
      Reset(1, 1016);
      ASSERT_EQ(dlg->ShowModal(), 1016) << "showing " << i + 1;
    }
    EXPECT_EQ(shows, c.maxShowings);
    EXPECT_EQ(dlg->GetShowingsLeft(), 0);
    for (int extra = 0; extra < 2; ++extra) {
      Reset(0, 0);
      EXPECT_EQ(dlg->ShowModal(), 1017);
      PumpFor(4 * kTickMs);
      EXPECT_EQ(shows, c.maxShowings);
      EXPECT_EQ(steps, 0);
      EXPECT_FALSE(dlg->IsShown());
      EXPECT_FALSE(dlg->IsCountingDown());
    }
    dlg->Destroy();
  }
}

TEST_F(ErrorDlgFixture, TextsComeFromTheCatalogInItsLanguage) {
  struct Case {
    const char* language;
    const char* message;
    const char* retry;
    const char* cancel;
  };
  const std::vector<Case> cases = {
      {"en", "Network Error", "Retry(5)", "Cancel"},
      {"ko",
       "네트워크 연결에 장애가 발생하였습니다.\n다시 연결하기 위해 대기중 입니다.",
       "재시도(5)", "전송 중단"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    ASSERT_TRUE(StringCatalog::Get()->SetLanguage(c.language));
    ErrorDlg* dlg = Make(10, 5);
    Reset(1, 1017);
    EXPECT_EQ(dlg->ShowModal(), 1017);
    wxStaticText* text = nullptr;
    for (wxWindow* w : dlg->GetChildren())
      if (auto* t = dynamic_cast<wxStaticText*>(w)) text = t;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetLabel(), wxString::FromUTF8(c.message));
    // Nothing cut off: every line of the message and both buttons fit.
    const wxRect client(dlg->GetClientSize());
    EXPECT_GE(text->GetSize().y, text->GetBestSize().y);
    EXPECT_TRUE(client.Contains(text->GetRect()));
    EXPECT_TRUE(client.Contains(Button(dlg, 1016)->GetRect()));
    EXPECT_TRUE(client.Contains(Button(dlg, 1017)->GetRect()));
    EXPECT_FALSE(text->GetRect().Intersects(Button(dlg, 1016)->GetRect()));
    EXPECT_EQ(labelsAtPress, std::vector<wxString>{wxString::FromUTF8(c.retry)});
    EXPECT_EQ(Button(dlg, 1017)->GetLabel(), wxString::FromUTF8(c.cancel));
    // Sized from its contents, never below its least size in
    // scale-independent pixels; both buttons as wide as their labels.
    const wxSize least = dlg->FromDIP(wxSize(260, 70));
    const wxSize need = dlg->GetSizer()->GetMinSize();
    EXPECT_GE(client.width, std::max(least.x, need.x));
    EXPECT_GE(client.height, std::max(least.y, need.y));
    for (int id : {1016, 1017}) EXPECT_GE(Button(dlg, id)->GetSize().x, Button(dlg, id)->GetBestSize().x);
    EXPECT_EQ(dlg->GetWindowStyleFlag() & wxCAPTION, 0);
    dlg->Destroy();
  }
  StringCatalog::Get()->SetLanguage("en");
}

}  // namespace
