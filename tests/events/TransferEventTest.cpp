// Event type values, posting from a worker thread and handling order.
#include <gtest/gtest.h>

#include <thread>
#include <vector>
#include <wx/frame.h>

#include "hostlink/TransferEvent.h"
#include "hostlink/TransferRowText.h"
#include "support/WxTestUtil.h"

namespace {

struct Seen {
  wxEventType type;
  int id;
  int number;
  wxString text;
  void* record;
};

// A window that binds the six types in a static event table, as the module
// windows do.
class EventWindow : public wxFrame {
public:
  EventWindow() : wxFrame(nullptr, wxID_ANY, "events") {}
  std::vector<Seen> seen;

private:
  // All six bound types land in this one handler, which appends in arrival order, so the index in
  // seen is the delivery order.
  void OnAny(wxCommandEvent& event) {
    seen.push_back({event.GetEventType(), event.GetId(), event.GetInt(), event.GetString(),
                    GetTransferRecord(event)});
  }
  wxDECLARE_EVENT_TABLE();
};

wxBEGIN_EVENT_TABLE(EventWindow, wxFrame)
  EVT_TRANSFER(EVT_TRANSFER_ROW, EventWindow::OnAny)
  EVT_TRANSFER(EVT_TRANSFER_NETWORK_ERROR, EventWindow::OnAny)
  EVT_TRANSFER(EVT_TRANSFER_ALL_DONE, EventWindow::OnAny)
  EVT_TRANSFER(EVT_TRANSFER_FILE_EXISTS, EventWindow::OnAny)
  EVT_TRANSFER(EVT_TRANSFER_REPORT, EventWindow::OnAny)
  EVT_TRANSFER(EVT_TRANSFER_HIDE_AND_CONTINUE, EventWindow::OnAny)
wxEND_EVENT_TABLE()

struct WindowCloser {
  EventWindow* w;
  // Runs when the test leaves scope, including an early return from a failed ASSERT, so the window
  // is ended in every path.
  ~WindowCloser() { w->Destroy(); }
};

// Each case must satisfy both checks, so wxEVT_USER_FIRST + 7000 has to equal 19000; for example,
// 19003 is 19000 + 3 for EVT_TRANSFER_FILE_EXISTS.
TEST(TransferEvent, TypesHaveTheFixedValuesAboveTheFirstUserType) {
  const struct {
    wxEventType type;
    int value;
  } cases[] = {
      {EVT_TRANSFER_ROW, 19000},          {EVT_TRANSFER_NETWORK_ERROR, 19001},
      {EVT_TRANSFER_ALL_DONE, 19002},     {EVT_TRANSFER_FILE_EXISTS, 19003},
      {EVT_TRANSFER_REPORT, 19004},       {EVT_TRANSFER_HIDE_AND_CONTINUE, 19005},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.type, c.value);
    EXPECT_EQ(c.type, wxEVT_USER_FIRST + 7000 + (c.value - 19000));
  }
  // Types allocated at run time (by wx and by anyone else) stay below ours.
  EXPECT_LT(wxNewEventType(), 19000);
}

TEST(TransferEvent, EachTypeReachesItsHandlerWithPayloadAndIdZero) {
  auto* window = new EventWindow;
  WindowCloser closer{window};
  int record = 42;
  // The record pointer is set before the event is copied into the array, so the copy delivered at
  // index 3 carries it.
  wxCommandEvent exists = MakeTransferEvent(EVT_TRANSFER_FILE_EXISTS);
  SetTransferRecord(exists, &record);
  const wxCommandEvent events[] = {
      MakeTransferEvent(EVT_TRANSFER_ROW, 0, "{\"nStatus\":\"3001\"}"),
      MakeTransferEvent(EVT_TRANSFER_NETWORK_ERROR),
      MakeTransferEvent(EVT_TRANSFER_ALL_DONE),
      exists,
      MakeTransferEvent(EVT_TRANSFER_REPORT, 7, "_quendl_complete"),
      MakeTransferEvent(EVT_TRANSFER_HIDE_AND_CONTINUE, 1),
  };
  // Posting happens off the main thread; joining before pumping means all six are already queued
  // when PumpUntil starts handling them.
  std::thread worker([&] {
    for (const auto& e : events) PostTransferEvent(window, e);
  });
  worker.join();
  ASSERT_TRUE(PumpUntil([&] { return window->seen.size() == 6; }));
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(window->seen[i].type, events[i].GetEventType());
    // The second argument to MakeTransferEvent (7 and 1 here) comes back through GetInt, while the
    // id stays 0 for every event.
    EXPECT_EQ(window->seen[i].id, 0);
    EXPECT_EQ(window->seen[i].number, events[i].GetInt());
    EXPECT_EQ(window->seen[i].text, events[i].GetString());
  }
  // Only the FILE_EXISTS event was given a record, so only index 3 is checked for it.
  EXPECT_EQ(window->seen[3].record, &record);
}

TEST(TransferEvent, NullWindowDropsTheEvent) {
  // Nothing to observe but that it returns and leaves nothing behind.
  PostTransferEvent(nullptr, MakeTransferEvent(EVT_TRANSFER_ROW, 0, "x"));
  SUCCEED();
}

TEST(TransferEvent, RowUpdatesFromAWorkerArriveInPostingOrder) {
  auto* window = new EventWindow;
  WindowCloser closer{window};
  constexpr int kRows = 500;
  std::thread worker([&] {
    TransferRowText row;
    row.url = "http://127.0.0.1/f";
    row.fileSize = kRows;
    for (int i = 1; i <= kRows; ++i) {
      row.sendSize = i;
      // Every row reports 3001 except the last, which reports 3004.
      row.status = i == kRows ? 3004 : 3001;
      wxCommandEvent event = MakeTransferEvent(EVT_TRANSFER_ROW, 0, row.Write(true));
      PostTransferEvent(window, event);
      // The poster reuses its event at once; the queued copy must not change.
      event.SetString("garbage");
    }
    PostTransferEvent(window, MakeTransferEvent(EVT_TRANSFER_ALL_DONE));
  });
  // ALL_DONE is posted after every row, so seeing it last means all 500 rows have been handled.
  ASSERT_TRUE(PumpUntil([&] {
    return !window->seen.empty() && window->seen.back().type == EVT_TRANSFER_ALL_DONE;
  }));
  worker.join();
  // 500 rows plus the single ALL_DONE gives 501 entries.
  ASSERT_EQ(window->seen.size(), static_cast<std::size_t>(kRows + 1));
  for (int i = 0; i < kRows; ++i) {
    TransferRowText row;
    // Printing the raw text on a parse failure shows which row broke.
    ASSERT_TRUE(row.Read(window->seen[i].text)) << window->seen[i].text;
    EXPECT_EQ(row.sendSize, i + 1);
    // No rate was given: it travels as the marker and reads back empty.
    EXPECT_TRUE(window->seen[i].text.Contains("QUEN_EMPTY_STRING"))
        << window->seen[i].text;
    EXPECT_TRUE(row.speed.empty());
  }
}

}  // namespace
