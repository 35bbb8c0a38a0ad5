#pragma once

// Ranvue's program entry: arguments, home folder, the main window, as-run files given on the
// command line each opened in a view. Returns the exit code.
int RunRanvue(int argc, char** argv);
