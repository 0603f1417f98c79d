// Process entry: the toolkit creates MyApp and runs its main loop. Every
// failed start ends in OnInit returning false, which the toolkit's entry
// turns into -1: exit status 255 from main, exit code -1 from WinMain.
#include "app/MyApp.h"

wxIMPLEMENT_APP(MyApp);
