#include "os/processes/HostCloseRequest.h"

void HostCloseRequest::Watch(wxTopLevelWindow&) {}

int HostCloseRequest::Count() { return 0; }
