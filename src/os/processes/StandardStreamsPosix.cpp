#include "os/processes/StandardStreams.h"

void UseBinaryStandardStreams() {}
