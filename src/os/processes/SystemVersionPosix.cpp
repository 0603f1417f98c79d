#include "os/processes/SystemVersion.h"

bool SystemIsVistaOrLater() { return false; }
