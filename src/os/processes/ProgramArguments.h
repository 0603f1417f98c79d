// The arguments a program was started with, as UTF-8 texts.
#pragma once
#include <string>
#include <vector>

// The arguments after the program's name. POSIX: argv as given. Windows:
// from the wide command line the system keeps, since main's argv holds them
// in the ANSI code page, which loses every character it cannot hold
// (Korean labels in a host's script, for one).
std::vector<std::string> ProgramArguments(int argc, char** argv);
