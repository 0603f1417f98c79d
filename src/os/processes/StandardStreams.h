// The process's own standard input and output as byte streams.
#pragma once

// Windows' C runtime turns "\n" into "\r\n" and stops at Ctrl+Z in text
// mode, which breaks length-framed messages; this makes stdin and stdout
// binary. POSIX streams are binary already.
void UseBinaryStandardStreams();
