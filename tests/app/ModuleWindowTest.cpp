/*
 * Checks the upload and download module windows built inside the test process: texts per language
 * (en stays en, ko and fr read Korean), control identifiers, style, window and tray icons, the
 * download window's existing-file option, and the dialogs SetupWindow makes, replaces and takes
 * down with the window. Other checks drive the host link: a feeder thread plays the host by
 * writing a job into the shared-memory channels and sending the wake byte. A deferred start-up
 * mode shows the tray picture and dialogs arriving only once the main loop runs, after the host
 * already reads Running.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/socket.h>
#include <wx/stattext.h>
#include <wx/testing.h>

#include <wx/weakref.h>

#include "window/DLCloseDialog.h"
#include "download/DLPModuleFrame.h"
#include "window/DLPModuleTaskIcon.h"
#include "window/TrayImages.h"
#include "hostlink/HostLink.h"
#include "hostlink/SharedMemoryChannel.h"
#include "hostlink/StringCatalog.h"
#include "support/WxTestUtil.h"
#include "ui/ErrorDlg.h"
#include "ui/QuenListCtrl.h"
#include "ui/QuenULGrid.h"
#include "upload/ULPModuleFrame.h"

namespace {

// Pairs a control identifier with the catalog key whose text that control must show after
// SetupWindow.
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
// Controls only the download window has; the download check appends these to kCommonLabels, the
// upload check uses the common list alone.
const std::vector<Label> kDownloadLabels = {
    {1002, "ID_VELA_STR_CHANGE_FOLDER"}, {1003, "ID_VELA_STR_ASK"},
    {1004, "ID_VELA_STR_OVERWRITE"},     {1005, "ID_VELA_STR_RESUME"},
    {1006, "ID_VELA_STR_CLOSE_WINDOW"},  {1007, "ID_VELA_STR_OPEN_FOLDER"},
};

// The label texts of every static text in the window.
std::vector<wxString> StaticTexts(wxWindow* window) {
  // Walks the whole child tree depth first, so static texts nested inside panels are found too.
  std::vector<wxString> texts;
  for (wxWindow* child : window->GetChildren()) {
    if (auto* text = dynamic_cast<wxStaticText*>(child)) texts.push_back(text->GetLabel());
    for (const wxString& t : StaticTexts(child)) texts.push_back(t);
  }
  return texts;
}

// Exact match only; a label that merely starts with the text does not count.
bool Contains(const std::vector<wxString>& texts, const wxString& text) {
  for (const wxString& t : texts)
    if (t == text) return true;
  return false;
}

// The catalog reached through StringCatalog::Get is deleted after every test, also after a failed
// ASSERT, since gtest still runs TearDown.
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
  // The language the catalog ends up with may differ from the one asked for: fr is expected to
  // yield ko.
  EXPECT_EQ(catalog->GetLanguage(), expectedLanguage);
  EXPECT_EQ(frame->GetTitle(), title);
  // Exactly one window icon, 16 pixels wide.
  ASSERT_EQ(frame->GetIcons().GetIconCount(), 1u);
  EXPECT_EQ(frame->GetIcons().GetIconByIndex(0).GetWidth(), 16);
  const long style = frame->GetWindowStyleFlag();
  // A fixed-size window: no resize border and no maximize box, but a caption and a close box.
  EXPECT_FALSE(style & wxRESIZE_BORDER);
  EXPECT_FALSE(style & wxMAXIMIZE_BOX);
  EXPECT_TRUE(style & wxCAPTION);
  EXPECT_TRUE(style & wxCLOSE_BOX);

  // Each labelled control must exist and show its key's catalog text; the emptiness check also
  // fails when the catalog gives an empty text for the key.
  for (const Label& l : labels) {
    SCOPED_TRACE(l.key);
    wxWindow* control = frame->FindWindow(l.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetLabel(), catalog->GetText(l.key));
    EXPECT_FALSE(control->GetLabel().empty());
  }
  EXPECT_NE(frame->FindWindow(1001), nullptr);  // overall gauge
  EXPECT_NE(frame->FindWindow(1008), nullptr);  // file list
  // Start (1013) is enabled from the outset; Pause (1014) only where the caller passes true, which
  // the upload test does and the download test does not.
  EXPECT_TRUE(frame->FindWindow(1013)->IsEnabled());
  EXPECT_EQ(frame->FindWindow(1014)->IsEnabled(), pauseEnabled);

  const std::vector<wxString> texts = StaticTexts(frame);
  // Joins a label's catalog text with its starting value, e.g. the transfer-rate text followed by
  // "0.00KB / sec".
  const auto line = [&](const char* key, const char* value) { return catalog->GetText(key) + value; };
  // The current-file line's value is itself a catalog text, so it is built here rather than
  // through line.
  EXPECT_TRUE(Contains(texts, catalog->GetText("ID_VELA_STR_CURRENT_FILE") + catalog->GetText("ID_VELA_STR_WAITING")));
  EXPECT_TRUE(Contains(texts, line("ID_VELA_STR_TRANSFER_RATE", "0.00KB / sec")));
  EXPECT_TRUE(Contains(texts, line("ID_VELA_STR_PROGRESS", "0.00KB / 0.00KB")));
  EXPECT_TRUE(Contains(texts, line("ID_VELA_STR_TILE_LEFT", "00:00:00")));
  delete frame;
}

TEST_F(ModuleWindowTest, UploadWindowTextsFollowTheLanguage) {
  // One fresh window per language; the expected language is en only for en, ko otherwise.
  for (const char* language : {"en", "ko", "fr"}) {
    CheckWindow<ULPModuleFrame>("QuenUL+", language, std::string(language) == "en" ? "en" : "ko",
                                kCommonLabels, true);
    // Lets events left by the deleted window run before the next window is made.
    PumpFor(10);
  }
}

TEST_F(ModuleWindowTest, DownloadWindowTextsFollowTheLanguage) {
  // The download window carries both label sets, so the lists are concatenated.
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
  // 4001 goes with the Ask radio (1003); the cases below tick Overwrite (1004) and Resume (1005)
  // for 4002 and 4003, then Ask again to return to 4001.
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
    // SetValue alone does not send a radio event, so one is built and processed by hand to reach
    // the frame's handler.
    radio->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, c.radio);
    event.SetEventObject(radio);
    frame->GetEventHandler()->ProcessEvent(event);
    EXPECT_EQ(frame->GetExistingFileOption(), c.option);
    // The three radios act as one group: only the one just ticked reads true.
    for (int id : {1003, 1004, 1005})
      EXPECT_EQ(static_cast<wxRadioButton*>(frame->FindWindow(id))->GetValue(), id == c.radio);
  }
  delete frame;
}

// What each window is built from: list, window icon, tray icon.
struct WindowKind {
  const char* title;
  bool upload;
  // The list gauge colour; the values match TrayImages' upload and download colours, so list and
  // icons agree.
  wxColour gauge;
  // Draws the reference picture the window icon must equal pixel for pixel.
  wxImage (*windowImage)();
};
// The upload window's icon is the idle tray picture; the download window has a picture of its own.
const WindowKind kUpload = {"QuenUL+", true, wxColour(185, 42, 89), &TrayImages::IdleImage};
const WindowKind kDownload = {"QuenDL+", false, wxColour(66, 91, 215), &TrayImages::DownloadWindowImage};

struct Titles {
  const char* language;
  const char* columns[3];
};
// "fr" has no catalog of its own and falls back to Korean.
const Titles kTitles[] = {
    {"en", {"File Name", "Size", "Status"}},
    {"ko", {"파일명", "크기", "상태"}},
    {"fr", {"파일명", "크기", "상태"}},
};

// Sizes and alpha presence must match first; after that alpha must match everywhere, but colour is
// compared only where a pixel is not fully transparent, so pictures differing only in invisible
// pixels count as equal.
bool SamePixels(const wxImage& a, const wxImage& b) {
  if (a.GetSize() != b.GetSize() || a.HasAlpha() != b.HasAlpha()) return false;
  for (int y = 0; y < a.GetHeight(); ++y)
    for (int x = 0; x < a.GetWidth(); ++x) {
      if (a.HasAlpha() && a.GetAlpha(x, y) != b.GetAlpha(x, y)) return false;
      if (a.HasAlpha() && a.GetAlpha(x, y) == 0) continue;
      if (a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
          a.GetBlue(x, y) != b.GetBlue(x, y))
        return false;
    }
  return true;
}

template <class Frame>
void CheckParts(const WindowKind& product, const Titles& titles) {
  SCOPED_TRACE(std::string(product.title) + " " + titles.language);
  auto* frame = new Frame;

  // Made with the window: the tray icon, idle, with the product's tooltip.
  DLPModuleTaskIcon* tray = frame->GetTrayIcon();
  ASSERT_NE(tray, nullptr);
  // Picture 0 is the idle one, no animation timer runs yet, and the product title doubles as the
  // tooltip.
  EXPECT_EQ(tray->GetShownPicture(), 0);
  EXPECT_EQ(tray->GetShownTooltip(), product.title);
  EXPECT_EQ(tray->GetAnimationTimer(), nullptr);
  EXPECT_FALSE(tray->IsQuitRequested());
  EXPECT_TRUE(tray->IsIconInstalled());
  ASSERT_EQ(frame->GetIcons().GetIconCount(), 1u);
  wxBitmap windowIcon;
  // The window icon is turned back into an image to compare it with the drawn reference.
  windowIcon.CopyFromIcon(frame->GetIcons().GetIconByIndex(0));
  EXPECT_TRUE(SamePixels(windowIcon.ConvertToImage(), product.windowImage()));
  // The dialogs wait for the language.
  EXPECT_EQ(frame->GetErrorDialog(), nullptr);
  EXPECT_EQ(frame->GetCloseDialog(), nullptr);

  frame->SetupWindow(titles.language);
  StringCatalog* catalog = StringCatalog::Get();

  auto* list = dynamic_cast<QuenListCtrl*>(frame->FindWindow(1008));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list, frame->GetFileList());
  // The gauge colour is the product's; a new list has no rows.
  EXPECT_EQ(list->GetGaugeColour(), product.gauge);
  EXPECT_EQ(list->GetRowCount(), 0);
  for (int col = 0; col < 3; ++col)
    EXPECT_EQ(list->GetGrid()->GetColLabelValue(col), wxString::FromUTF8(titles.columns[col])) << col;

  ErrorDlg* error = frame->GetErrorDialog();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->GetParent(), frame);
  EXPECT_FALSE(error->IsShown());
  // A fresh error dialog counts 10 showings and 5 seconds, the values DialogsWindowsTest also
  // builds it with.
  EXPECT_EQ(error->GetShowingsLeft(), 10);
  EXPECT_EQ(error->GetSecondsLeft(), 5);
  DLCloseDialog* close = frame->GetCloseDialog();
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->GetParent(), frame);
  EXPECT_FALSE(close->IsShown());
  EXPECT_EQ(close->GetTitle(), catalog->GetText("ID_VELA_STR_ALERT"));

  // The tray icon keeps the product's tooltip after set-up.
  EXPECT_EQ(tray->GetShownTooltip(), product.title);

  // The window takes its dialogs and its tray icon with it, even a busy one.
  tray->SetState(product.upload, true);
  // SetState(..., true) has started an animation, so this count includes its timer; deleting the
  // frame must stop it, leaving one fewer.
  const int timers = DLPModuleTaskIcon::LiveAnimationTimers();
  // Weak references turn null when their dialogs are destroyed, proving the frame took them down.
  wxWeakRef<ErrorDlg> errorRef(error);
  wxWeakRef<DLCloseDialog> closeRef(close);
  delete frame;
  EXPECT_EQ(DLPModuleTaskIcon::LiveAnimationTimers(), timers - 1);
  EXPECT_FALSE(errorRef);
  EXPECT_FALSE(closeRef);
}

TEST_F(ModuleWindowTest, WindowsBuildListTrayIconAndDialogs) {
  // Both windows in every language, with events pumped between windows.
  for (const Titles& titles : kTitles) {
    CheckParts<ULPModuleFrame>(kUpload, titles);
    PumpFor(10);
    CheckParts<DLPModuleFrame>(kDownload, titles);
    PumpFor(10);
  }
}

// Set up twice (as a language change would): one set of dialogs (error,
// close and existing-file), in the second language.
TEST_F(ModuleWindowTest, SecondSetupReplacesTheDialogs) {
  auto* frame = new DLPModuleFrame;
  frame->SetupWindow("en");
  wxWeakRef<ErrorDlg> firstError(frame->GetErrorDialog());
  wxWeakRef<DLCloseDialog> firstClose(frame->GetCloseDialog());
  // The second set-up destroys the first dialogs, which the null weak references below confirm.
  frame->SetupWindow("ko");
  EXPECT_FALSE(firstError);
  EXPECT_FALSE(firstClose);
  ASSERT_NE(frame->GetCloseDialog(), nullptr);
  // The replacement close dialog carries the Korean alert title.
  EXPECT_EQ(frame->GetCloseDialog()->GetTitle(), wxString::FromUTF8("알림"));
  // Counting dialog children shows no old dialog lingers: three, namely error, close and
  // existing-file.
  int dialogs = 0;
  for (wxWindow* child : frame->GetChildren()) dialogs += dynamic_cast<wxDialog*>(child) != nullptr;
  EXPECT_EQ(dialogs, 3);
  EXPECT_EQ(frame->GetFileList()->GetGrid()->GetColLabelValue(0), wxString::FromUTF8("파일명"));
  delete frame;
}

// The tray's Exit asks the window to close; until the close modes come,
// closing quits, so the window goes.
TEST_F(ModuleWindowTest, TrayExitClosesTheWindow) {
  auto* frame = new ULPModuleFrame;
  frame->SetupWindow("en");
  frame->Show();
  ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
  wxWeakRef<ULPModuleFrame> ref(frame);
  // The menu event goes straight to the tray icon, as a click on its Exit item would.
  wxCommandEvent exit(wxEVT_MENU, DLPModuleTaskIcon::ID_TRAY_EXIT);
  frame->GetTrayIcon()->ProcessEvent(exit);
  // The frame destroys itself on close, which clears the weak reference.
  EXPECT_TRUE(PumpUntil([&] { return !ref; }));
  // Deleted by hand only if it failed to go, so no window is left behind.
  if (ref) delete frame;
}

// A job the host hands over through the product's own channels reaches the
// window's job intake; closing the link tells the host "NOT Running".
template <class Frame>
void CheckJobIntake(Product product, const char* className, const std::u16string& jobText) {
  SCOPED_TRACE(className);
  const HostLinkConfig config = HostLinkConfig::For(product);
  auto* frame = new Frame;
  frame->SetupWindow("en");
  // Not running until StartHostLink, which also shows the window.
  EXPECT_FALSE(frame->IsRunning());
  ASSERT_TRUE(frame->StartHostLink());
  EXPECT_TRUE(frame->IsRunning());
  EXPECT_TRUE(frame->IsShown());
  EXPECT_EQ(frame->GetLastJobLength(), 0u);

  // The host's side: job into the channels, then the wake byte.
  const int port = frame->GetHostLink().GetPort();
  std::unique_ptr<wxSocketClient> host;
  // Plays the host: connects to the link's port with a blocking socket, writes the job's length in
  // UTF-16 units and then the job into the channels, and sends the wake byte last so the job is in
  // place when the window reads it.
  std::thread feeder([&] {
    host = std::make_unique<wxSocketClient>(wxSOCKET_BLOCK);
    wxIPV4address address;
    address.Hostname("127.0.0.1");
    address.Service(static_cast<unsigned short>(port));
    // On a failed connect the thread ends early and the IsConnected check below fails.
    if (!host->Connect(address, true)) return;
    SharedMemoryChannel(config.jobLengthChannel, kJobLengthChannelSize)
        .WriteText(wxString::Format("%zu", jobText.size()));
    SharedMemoryChannel(config.jobChannel, kChannelSize).WriteUnits(jobText);
    host->Write(&HOST_WAKE_BYTE, 1);
  });
  // Joined first, so everything the host writes is in place before the main thread checks.
  feeder.join();
  ASSERT_TRUE(host->IsConnected());
  // The window takes the job in its own loop, so events are pumped until the length arrives or the
  // 20000 limit passes.
  EXPECT_TRUE(PumpUntil([&] { return frame->GetLastJobLength() == jobText.size(); }, 20000));
  // One wake byte sent, one wake counted.
  EXPECT_EQ(frame->GetHostLink().GetWakeCount(), 1);

  delete frame;
  // Deleting the window closes the link, which writes the class name plus " NOT Running" into the
  // status channel.
  EXPECT_EQ(SharedMemoryChannel(config.statusChannel, kChannelSize).ReadText(),
            wxString(className) + " NOT Running");
  std::thread([&] { host.reset(); }).join();
}

// Answers the close question with a code.
class CloseAnswer : public wxExpectModalBase<DLCloseDialog, CloseAnswer> {
public:
  explicit CloseAnswer(int answer) : m_answer(answer) {}

protected:
  // Returns the stored code as the dialog's modal result.
  int OnInvoked(DLCloseDialog*) const override { return m_answer; }

private:
  int m_answer;
};

// The module's own start-up: the host hears "Running" before the tray
// picture and the question dialogs exist; the main loop brings them. A
// window that goes before then, deleted or quit, leaves nothing to run.
template <class Frame>
void CheckExtrasAfterRunning(Product product, const char* className, const char* tooltip) {
  SCOPED_TRACE(className);
  const HostLinkConfig config = HostLinkConfig::For(product);
  const wxString running = wxString(className) + " Running";
  const wxString notRunning = wxString(className) + " NOT Running";
  // Turns on deferred start-up for windows made from here; the Restore guard turns it off even
  // when an ASSERT returns early.
  ModuleWindowCore::DeferExtrasUntilLinked(true);
  // Off again however the checks end.
  struct Restore {
    ~Restore() { ModuleWindowCore::DeferExtrasUntilLinked(false); }
  } restore;
  auto* frame = new Frame;
  frame->SetupWindow("en");
  ASSERT_TRUE(frame->StartHostLink());
  EXPECT_EQ(SharedMemoryChannel(config.statusChannel, kChannelSize).ReadText(), running);
  DLPModuleTaskIcon* tray = frame->GetTrayIcon();
  ASSERT_NE(tray, nullptr);
  // -1 means no picture shown yet: the status already reads Running while the extras wait for the
  // main loop.
  EXPECT_EQ(tray->GetShownPicture(), -1);
  EXPECT_EQ(frame->GetErrorDialog(), nullptr);
  EXPECT_EQ(frame->GetCloseDialog(), nullptr);
  // Pumping lets the deferred work run; then picture 0, the tooltip and both dialogs must be
  // there.
  EXPECT_TRUE(PumpUntil([&] { return tray->GetShownPicture() == 0; }));
  EXPECT_TRUE(tray->IsIconInstalled());
  EXPECT_EQ(tray->GetShownTooltip(), tooltip);
  ASSERT_NE(frame->GetErrorDialog(), nullptr);
  ASSERT_NE(frame->GetCloseDialog(), nullptr);
  EXPECT_EQ(frame->GetCloseDialog()->GetTitle(), StringCatalog::Get()->GetText("ID_VELA_STR_ALERT"));
  EXPECT_FALSE(frame->GetCloseDialog()->IsShown());
  delete frame;
  EXPECT_EQ(SharedMemoryChannel(config.statusChannel, kChannelSize).ReadText(), notRunning);

  // Deleted at once, as a failed start-up or a quick end would.
  frame = new Frame;
  frame->SetupWindow("en");
  ASSERT_TRUE(frame->StartHostLink());
  // Deleted before any pumping; PumpFor then gives any deferred work the chance to run against the
  // gone window, and the status must still read NOT Running.
  delete frame;
  PumpFor(50);
  EXPECT_EQ(SharedMemoryChannel(config.statusChannel, kChannelSize).ReadText(), notRunning);

  // The user's close before the main loop ran still asks; Cancel keeps the
  // window, and its tray picture is up.
  frame = new Frame;
  frame->SetupWindow("en");
  ASSERT_TRUE(frame->StartHostLink());
  // The close comes before the deferred extras ran, yet the question is still asked; answering
  // CLOSE_CANCEL must keep the window shown with its tray picture up.
  wxTEST_DIALOG(frame->Close(), CloseAnswer(CLOSE_CANCEL));
  EXPECT_TRUE(frame->IsShown());
  EXPECT_EQ(frame->GetTrayIcon()->GetShownPicture(), 0);
  ASSERT_NE(frame->GetCloseDialog(), nullptr);
  delete frame;
  PumpFor(50);

  // The host's quit (SIGTERM) before the main loop ran: no question is
  // asked, the window goes.
  frame = new Frame;
  frame->SetupWindow("en");
  ASSERT_TRUE(frame->StartHostLink());
  wxWeakRef<Frame> ref(frame);
  // Not wrapped in wxTEST_DIALOG, since no question is expected; the window must go on its own as
  // events are pumped.
  frame->RequestQuit();
  EXPECT_TRUE(PumpUntil([&] { return !ref; }));
  if (ref) delete frame;
  EXPECT_EQ(SharedMemoryChannel(config.statusChannel, kChannelSize).ReadText(), notRunning);
}

TEST_F(ModuleWindowTest, TrayPictureAndDialogsComeAfterRunning) {
  CheckExtrasAfterRunning<ULPModuleFrame>(Product::Upload, "ULPModuleFrame", "QuenUL+");
  PumpFor(10);
  CheckExtrasAfterRunning<DLPModuleFrame>(Product::Download, "DLPModuleFrame", "QuenDL+");
}

TEST_F(ModuleWindowTest, WindowsTakeTheHostsJob) {
  CheckJobIntake<ULPModuleFrame>(Product::Upload, "ULPModuleFrame", u"{\"upload\":[]}");
  PumpFor(10);
  CheckJobIntake<DLPModuleFrame>(Product::Download, "DLPModuleFrame", u"{\"download\":[1,2,3]}");
}

}  // namespace
