// Sizes a dialog from its contents: the sizer's minimum, but never below a
// least size given in scale-independent pixels, so labels of any language
// and any screen scale fit and the dialog keeps its look at 100 %.
#pragma once
#include <wx/dialog.h>

void FitToContents(wxDialog& dialog, const wxSize& leastDip);
