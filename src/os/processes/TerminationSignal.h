// For long-running tools: SIGTERM, SIGINT and SIGHUP set a flag instead of
// ending the process, so the program can tidy up at its next look. On
// Windows the console's Ctrl+C, Ctrl+Break and close (log-off, shutdown)
// do the same; a closing console gives the program 4 seconds.
#pragma once

// Installs the handlers (once); SIGPIPE is ignored as well.
void CatchTerminationSignals();
// SIGTERM alone, for a GUI program that a session or host ends that way.
// Windows: the console handler as above (a GUI window gets WM_CLOSE).
void CatchTerminateSignal();
// True once one of the signals has arrived.
bool TerminationRequested();
// How many have arrived so far, so a program can tell a later one from the
// one it has acted on.
int TerminationSignalCount();
