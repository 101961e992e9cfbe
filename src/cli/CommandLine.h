#pragma once

// velm's command-line mode: `velm deploy`, `velm history` and `velm status` run in the same
// executable as the window but create no window (a QCoreApplication, no display needed).
namespace CommandLine {

// True when the first argument names a command, so no window is wanted.
bool isCommand(int argc, char** argv);

// Runs the command to its end; the process's exit code.
int run(int argc, char** argv);

} // namespace CommandLine
