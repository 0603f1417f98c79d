// The one place that decides whether downloads are written through the
// file-service broker: on Windows Vista and later they are, on Linux they are
// written directly. The download worker takes the answer as a constructor
// argument, so tests can still run the broker path.
#pragma once

bool IsVistaOrLater();
