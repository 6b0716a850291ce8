#pragma once

// The arguments and the console of a command-line tool, the same on both systems: arguments are
// UTF-8 (paths among them), and so is what the tool prints.

#include <string>
#include <vector>

namespace kuvona {

// The arguments after the program's name. On Windows they are read as the wide command line and
// made UTF-8: the narrow argv is in the ANSI code page, which may spell neither the user's paths
// nor Chinese at all.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Makes the console show UTF-8 output as such (Windows' console takes its own code page otherwise);
// nothing to do on Linux.
void useUtf8Console();

} // namespace kuvona
