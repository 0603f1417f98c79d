// Process entry: the toolkit creates MyApp and runs its main loop.
#include "app/MyApp.h"

wxIMPLEMENT_APP(MyApp);
