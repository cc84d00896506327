// The program's run from start-up to the end of the message loop.
#pragma once

// Returns the exit code: 1 when the window or the engine's view cannot be made.
int RunZumbelStaff();
