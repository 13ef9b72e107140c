#pragma once
// Starting the suite's other programs, and web pages in the browser.
#include <string>

namespace orvane {

// Starts the program file find_program gives for `name` (or `name` itself when it is the full
// path of a program file, as find_program returns it) with `count` further C-string
// arguments, each passed as one argument (never through a shell). An http:// or https://
// address as `name` opens in the desktop's browser. False when nothing was started: no such
// program was found, or it could not be run.
bool launch_program(const char* name, int count, ...);

// Where a program would be started from: the path beside the running executable when a program
// file of that name is there, else the first executable of that name on PATH (empty entries, the
// working folder, are not searched); the empty text when neither.
std::string find_program(const std::string& name);

// Full path of the running executable, never cut; the empty text when it cannot be read.
std::string get_program_path();

}  // namespace orvane
