#include "os/SystemVersion.h"

bool SystemIsVistaOrLater() { return false; }
