// Helpers for in-process GUI tests.
#pragma once
#include <wx/app.h>
#include <wx/time.h>
#include <functional>

// Pumps events until cond() holds or the time limit passes; returns cond().
inline bool PumpUntil(const std::function<bool()>& cond, int timeoutMs = 5000) {
  const wxLongLong end = wxGetLocalTimeMillis() + timeoutMs;
  while (!cond()) {
    if (wxGetLocalTimeMillis() > end) return cond();
    wxTheApp->Yield(true);
    wxMilliSleep(2);
  }
  return true;
}

// Pumps events for a while, for things that must not happen.
inline void PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}
