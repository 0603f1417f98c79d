#include "hostlink/TransferEvent.h"

#include <cstdint>

const wxEventTypeTag<wxCommandEvent> EVT_TRANSFER_ROW(TRANSFER_EVENT_ROW);
const wxEventTypeTag<wxCommandEvent> EVT_TRANSFER_NETWORK_ERROR(TRANSFER_EVENT_NETWORK_ERROR);
const wxEventTypeTag<wxCommandEvent> EVT_TRANSFER_ALL_DONE(TRANSFER_EVENT_ALL_DONE);
const wxEventTypeTag<wxCommandEvent> EVT_TRANSFER_FILE_EXISTS(TRANSFER_EVENT_FILE_EXISTS);
const wxEventTypeTag<wxCommandEvent> EVT_TRANSFER_REPORT(TRANSFER_EVENT_REPORT);
const wxEventTypeTag<wxCommandEvent> EVT_TRANSFER_HIDE_AND_CONTINUE(
    TRANSFER_EVENT_HIDE_AND_CONTINUE);

wxCommandEvent MakeTransferEvent(wxEventType type, int number, const wxString& text) {
  wxCommandEvent event(type, 0);
  event.SetInt(number);
  event.SetString(text);
  return event;
}

void PostTransferEvent(wxEvtHandler* window, const wxCommandEvent& event) {
  if (window == nullptr) return;
  auto* copy = static_cast<wxCommandEvent*>(event.Clone());
  // A wxString copy may share or cache buffers; the GUI thread must get a
  // text nobody else touches.
  copy->SetString(event.GetString().Clone());
  window->QueueEvent(copy);
}

namespace {
constexpr bool kLongHoldsPointer = sizeof(long) >= sizeof(void*);
}

void SetTransferRecord(wxCommandEvent& event, void* record) {
  if constexpr (kLongHoldsPointer) {
    event.SetExtraLong(static_cast<long>(reinterpret_cast<std::intptr_t>(record)));
  } else {
    event.SetClientData(record);
  }
}

void* GetTransferRecord(const wxCommandEvent& event) {
  if constexpr (kLongHoldsPointer) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(event.GetExtraLong()));
  } else {
    return event.GetClientData();
  }
}
