#pragma once

// The ways the program ends. They release the shared state, so they sit above every subsystem.

namespace kuvona {

// Releases the shared texts; does its work once per process, later calls do nothing.
void releaseSharedTexts();
int releaseSharedTextsRuns();

// Ends the program in order with the exit code (-1 after a fatal error).
[[noreturn]] void exitProgram(int exitCode);

// Routes fatalRuntimeError to the error box followed by exitProgram(-1).
void installFatalHandler();

} // namespace kuvona
