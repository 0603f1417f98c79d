#include "ui/DialogFit.h"

#include <wx/sizer.h>

void FitToContents(wxDialog& dialog, const wxSize& leastDip) {
  wxSizer* sizer = dialog.GetSizer();
  if (!sizer) return;
  // Children whose labels changed report their new best sizes only after
  // their cached ones are dropped.
  dialog.InvalidateBestSize();
  for (wxWindow* child : dialog.GetChildren()) child->InvalidateBestSize();
  wxSize client = sizer->GetMinSize();
  client.IncTo(dialog.FromDIP(leastDip));
  dialog.SetMinClientSize(client);
  dialog.SetClientSize(client);
  dialog.Layout();
}
