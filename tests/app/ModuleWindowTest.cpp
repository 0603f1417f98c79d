#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

#include "download/DLPModuleFrame.h"
#include "hostlink/StringCatalog.h"
#include "support/WxTestUtil.h"
#include "upload/ULPModuleFrame.h"

namespace {

struct Label {
  int id;
  const char* key;
};

// The texts SetupWindow puts on the controls that carry identifiers.
const std::vector<Label> kCommonLabels = {
    {1009, "ID_VELA_STR_SELECT_ALL"}, {1010, "ID_VELA_STR_REMOVE_SELECTED"},
    {1011, "ID_VELA_STR_UP_ICON"},    {1012, "ID_VELA_STR_DOWN_ICON"},
    {1013, "ID_VELA_STR_START"},      {1014, "ID_VELA_STR_PAUSE"},
    {1015, "ID_VELA_STR_CLOSE"},
};
const std::vector<Label> kDownloadLabels = {
    {1002, "ID_VELA_STR_CHANGE_FOLDER"}, {1003, "ID_VELA_STR_ASK"},
    {1004, "ID_VELA_STR_OVERWRITE"},     {1005, "ID_VELA_STR_RESUME"},
    {1006, "ID_VELA_STR_CLOSE_WINDOW"},  {1007, "ID_VELA_STR_OPEN_FOLDER"},
};

// The label texts of every static text in the window.
std::vector<wxString> StaticTexts(wxWindow* window) {
  std::vector<wxString> texts;
  for (wxWindow* child : window->GetChildren()) {
    if (auto* text = dynamic_cast<wxStaticText*>(child)) texts.push_back(text->GetLabel());
    for (const wxString& t : StaticTexts(child)) texts.push_back(t);
  }
  return texts;
}

bool Contains(const std::vector<wxString>& texts, const wxString& text) {
  for (const wxString& t : texts)
    if (t == text) return true;
  return false;
}

class ModuleWindowTest : public ::testing::Test {
protected:
  void TearDown() override { delete StringCatalog::Get(); }
};

template <class Frame>
void CheckWindow(const char* title, const char* language, const char* expectedLanguage,
                 const std::vector<Label>& labels, bool pauseEnabled) {
  SCOPED_TRACE(std::string(title) + " " + language);
  auto* frame = new Frame;
  EXPECT_FALSE(frame->IsShown());  // nothing is shown before the host link starts
  frame->SetupWindow(language);
  StringCatalog* catalog = StringCatalog::Get();
  EXPECT_EQ(catalog->GetLanguage(), expectedLanguage);
  EXPECT_EQ(frame->GetTitle(), title);
  ASSERT_EQ(frame->GetIcons().GetIconCount(), 1u);
  EXPECT_EQ(frame->GetIcons().GetIconByIndex(0).GetWidth(), 16);
  const long style = frame->GetWindowStyleFlag();
  EXPECT_FALSE(style & wxRESIZE_BORDER);
  EXPECT_FALSE(style & wxMAXIMIZE_BOX);
  EXPECT_TRUE(style & wxCAPTION);
  EXPECT_TRUE(style & wxCLOSE_BOX);

  for (const Label& l : labels) {
    SCOPED_TRACE(l.key);
    wxWindow* control = frame->FindWindow(l.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetLabel(), catalog->GetText(l.key));
    EXPECT_FALSE(control->GetLabel().empty());
  }
  EXPECT_NE(frame->FindWindow(1001), nullptr);  // overall gauge
  EXPECT_NE(frame->FindWindow(1008), nullptr);  // file list
  EXPECT_TRUE(frame->FindWindow(1013)->IsEnabled());
  EXPECT_EQ(frame->FindWindow(1014)->IsEnabled(), pauseEnabled);

  const std::vector<wxString> texts = StaticTexts(frame);
  const auto line = [&](const char* key, const char* value) { return catalog->GetText(key) + value; };
  EXPECT_TRUE(Contains(texts, catalog->GetText("ID_VELA_STR_CURRENT_FILE") + catalog->GetText("ID_VELA_STR_WAITING")));
  EXPECT_TRUE(Contains(texts, line("ID_VELA_STR_TRANSFER_RATE", "0.00KB / sec")));
  EXPECT_TRUE(Contains(texts, line("ID_VELA_STR_PROGRESS", "0.00KB / 0.00KB")));
  EXPECT_TRUE(Contains(texts, line("ID_VELA_STR_TILE_LEFT", "00:00:00")));
  delete frame;
}

TEST_F(ModuleWindowTest, UploadWindowTextsFollowTheLanguage) {
  for (const char* language : {"en", "ko", "fr"}) {
    CheckWindow<ULPModuleFrame>("QuenUL+", language, std::string(language) == "en" ? "en" : "ko",
                                kCommonLabels, true);
    PumpFor(10);
  }
}

TEST_F(ModuleWindowTest, DownloadWindowTextsFollowTheLanguage) {
  std::vector<Label> labels = kCommonLabels;
  labels.insert(labels.end(), kDownloadLabels.begin(), kDownloadLabels.end());
  for (const char* language : {"en", "ko", "fr"}) {
    CheckWindow<DLPModuleFrame>("QuenDL+", language, std::string(language) == "en" ? "en" : "ko", labels,
                                false);
    PumpFor(10);
  }
}

TEST_F(ModuleWindowTest, DownloadOptionsStartAtAskWithNothingTicked) {
  auto* frame = new DLPModuleFrame;
  frame->SetupWindow("en");
  EXPECT_EQ(frame->GetExistingFileOption(), 4001);
  EXPECT_TRUE(static_cast<wxRadioButton*>(frame->FindWindow(1003))->GetValue());
  EXPECT_FALSE(static_cast<wxCheckBox*>(frame->FindWindow(1006))->GetValue());
  EXPECT_FALSE(static_cast<wxCheckBox*>(frame->FindWindow(1007))->GetValue());

  struct Case {
    int radio;
    int option;
  } cases[] = {{1004, 4002}, {1005, 4003}, {1003, 4001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radio);
    auto* radio = static_cast<wxRadioButton*>(frame->FindWindow(c.radio));
    radio->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, c.radio);
    event.SetEventObject(radio);
    frame->GetEventHandler()->ProcessEvent(event);
    EXPECT_EQ(frame->GetExistingFileOption(), c.option);
    for (int id : {1003, 1004, 1005})
      EXPECT_EQ(static_cast<wxRadioButton*>(frame->FindWindow(id))->GetValue(), id == c.radio);
  }
  delete frame;
}

}  // namespace
