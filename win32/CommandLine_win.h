#pragma once
// The options of Marlune.exe. Their answer goes to the standard output and
// error handles the program was given (a shell's pipe or file, as under
// Wine), else to the console of the program that started it, else into a
// box, so that it is never lost.

#include <optional>

namespace marlune::win {

// The exit code once the command line was answered; none to run the program.
std::optional<int> AnswerCommandLine();

}  // namespace marlune::win
