// Screenshots for the docs: a window as it shows on the X server.
#pragma once
#include <cstdio>

#include <wx/utils.h>
#include <wx/window.h>

#include "support/WxTestUtil.h"

// Writes the window's screen area to `path` with ImageMagick's import
// (/usr/bin/import: the `convert` on PATH here is not ImageMagick).
inline bool CaptureWindow(wxWindow* window, const wxString& path) {
  window->Refresh();
  window->Update();
  PumpFor(500);
  const wxRect r = window->GetScreenRect();
  const wxString crop = wxString::Format("%dx%d+%d+%d", r.width, r.height, r.x, r.y);
  const wxScopedCharBuffer cropArg = crop.utf8_str();
  const wxScopedCharBuffer pathArg = path.utf8_str();
  const char* argv[] = {"/usr/bin/import", "-window", "root", "-crop", cropArg.data(), "+repage",
                        pathArg.data(), nullptr};
  const long rc = wxExecute(const_cast<char**>(argv), wxEXEC_SYNC);
  std::printf("%s %s\n", rc == 0 ? "wrote" : "FAILED", pathArg.data());
  return rc == 0;
}
