#include "platform/IsVistaOrLater.h"

#include "os/processes/SystemVersion.h"

bool IsVistaOrLater() { return SystemIsVistaOrLater(); }
