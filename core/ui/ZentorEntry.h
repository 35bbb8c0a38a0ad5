#pragma once

// The whole life of the zentor program: command line, home folder, splash, main window or
// headless controller, event loop, orderly close. Returns the exit status.
int RunZentor(int argc, char** argv);
