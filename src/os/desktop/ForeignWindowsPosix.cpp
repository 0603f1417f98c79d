#include "os/desktop/ForeignWindows.h"

// GTK draws its controls inside one X window per top-level window: there is
// nothing here to find by text. Linux hosts use AT-SPI.

bool ForeignWindows::Supported() { return false; }

std::vector<ForeignWindows::Window> ForeignWindows::TopLevel(int, bool) { return {}; }

std::vector<ForeignWindows::Control> ForeignWindows::Controls(Handle) { return {}; }

std::string ForeignWindows::Text(Handle) { return ""; }

bool ForeignWindows::Exists(Handle) { return false; }

bool ForeignWindows::ClientSize(Handle, int&, int&) { return false; }

bool ForeignWindows::Click(Handle) { return false; }

bool ForeignWindows::ClickAt(Handle, int, int) { return false; }

bool ForeignWindows::CloseBox(Handle) { return false; }

bool ForeignWindows::PostClose(Handle) { return false; }
