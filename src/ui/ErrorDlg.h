// The network-error dialog: Retry counts down and presses itself; after a
// fixed number of showings every request is answered with Cancel at once.
#pragma once
#include <cstdint>
#include <wx/timer.h>
#include "ui/ErrorDlgBase.h"

class StringCatalog;

class ErrorDlg : public ErrorDlgBase {
public:
  enum { ID_COUNTDOWN_TIMER = 1000 };

  // tickMs is the length of one countdown step; only tests shorten it.
  ErrorDlg(wxWindow* parent, std::int32_t maxShowings, std::int32_t countdownSeconds,
           int tickMs = 1000);
  ~ErrorDlg() override;

  // 1016 retry (button or countdown), 1017 give up (button or no showings left).
  int ShowModal() override;

  std::int32_t GetShowingsLeft() const { return m_showingsLeft; }
  std::int32_t GetSecondsLeft() const { return m_secondsLeft; }
  bool IsCountingDown() const { return m_timer && m_timer->IsRunning(); }

protected:
  void OnRetry(wxCommandEvent& event) override;
  void OnCancel(wxCommandEvent& event) override;

private:
  void OnTimer(wxTimerEvent& event);
  void OnClose(wxCloseEvent& event);
  void UpdateRetryLabel();

  wxTimer* m_timer = nullptr;
  StringCatalog& m_catalog;
  std::int32_t m_maxShowings;
  std::int32_t m_countdownSeconds;
  std::int32_t m_showingsLeft;
  std::int32_t m_secondsLeft;
  int m_tickMs;

  wxDECLARE_EVENT_TABLE();
};
