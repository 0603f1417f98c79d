// The six event types a worker (or the window itself) posts to a module
// window, and the thread-safe posting rule.
#pragma once
#include <wx/event.h>

// Fixed values, 7000..7005 above wxEVT_USER_FIRST (12000), the same in both
// modules. They are not taken from wxNewEventType(), which counts up from
// 11000 and stays far below them.
enum TransferEventValue : int {
  TRANSFER_EVENT_ROW = 19000,
  TRANSFER_EVENT_NETWORK_ERROR = 19001,
  TRANSFER_EVENT_ALL_DONE = 19002,
  TRANSFER_EVENT_FILE_EXISTS = 19003,
  TRANSFER_EVENT_REPORT = 19004,
  TRANSFER_EVENT_HIDE_AND_CONTINUE = 19005,
};

// String: the row text (TransferRowText).
wxDECLARE_EVENT(EVT_TRANSFER_ROW, wxCommandEvent);
// Question: the worker waits for AnswerNetworkError (WorkerQuestion).
wxDECLARE_EVENT(EVT_TRANSFER_NETWORK_ERROR, wxCommandEvent);
// The worker's run has ended normally.
wxDECLARE_EVENT(EVT_TRANSFER_ALL_DONE, wxCommandEvent);
// Question: the worker waits for AnswerFileExists; the file record's address
// travels with the event (SetTransferRecord / GetTransferRecord).
wxDECLARE_EVENT(EVT_TRANSFER_FILE_EXISTS, wxCommandEvent);
// Integer: the file's data index; string: the report key.
wxDECLARE_EVENT(EVT_TRANSFER_REPORT, wxCommandEvent);
// Posted by the window to itself; integer 1 when a worker must be restarted.
wxDECLARE_EVENT(EVT_TRANSFER_HIDE_AND_CONTINUE, wxCommandEvent);

// Static event table entry for a transfer event: identifier 0, as posted.
#define EVT_TRANSFER(type, func) wx__DECLARE_EVT1(type, 0, wxCommandEventHandler(func))

// A transfer event with identifier 0 and the given payload.
wxCommandEvent MakeTransferEvent(wxEventType type, int number = 0,
                                 const wxString& text = wxString());

// Queues a copy of the event for the window; safe from any thread. The copy
// owns its own text buffer, so the poster may change or drop its event at
// once. A null window drops the event.
void PostTransferEvent(wxEvtHandler* window, const wxCommandEvent& event);

// The record address of a file-exists question. It travels in the extra
// long field where a long holds a pointer, else in the client data.
void SetTransferRecord(wxCommandEvent& event, void* record);
void* GetTransferRecord(const wxCommandEvent& event);
