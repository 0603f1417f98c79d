// The application object: launch parameters, catalogs, version handshake,
// and the one module window.
#pragma once
#include <wx/app.h>

class StringCatalog;

class MyApp : public wxApp {
public:
  bool OnInit() override;
  int OnExit() override;

private:
  StringCatalog* m_catalog = nullptr;
};
