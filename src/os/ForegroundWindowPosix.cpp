#include "os/ForegroundWindow.h"

void ForegroundWindow::Take(wxTopLevelWindow& window) { window.Raise(); }
