#include "os/desktop/ForegroundWindow.h"

void ForegroundWindow::Take(wxTopLevelWindow& window) { window.Raise(); }
