#include "platform/IsVistaOrLater.h"

bool IsVistaOrLater() { return false; }
