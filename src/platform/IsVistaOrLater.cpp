#include "platform/IsVistaOrLater.h"

#include "os/SystemVersion.h"

bool IsVistaOrLater() { return SystemIsVistaOrLater(); }
