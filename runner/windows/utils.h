// Start-up helpers: the console, the command line and UTF-8 text.
#pragma once

#include <string>
#include <vector>

// Output goes to the console of the starting shell, or to a console of the
// program's own when it runs under a debugger.
void AttachOrOpenConsole();

// Opens a console of the process's own and points stdout and stderr at it.
void OpenDebugConsole();

// The process's arguments after the program name, as UTF-8.
std::vector<std::string> ReadCommandLineArguments();

// The arguments of a command line as Windows splits it, after the program name.
std::vector<std::string> ArgumentsFromCommandLine(const wchar_t *command_line);

// UTF-8 for a wide string; "" for null and for text that is not valid UTF-16.
std::string WideToUtf8(const wchar_t *text);
