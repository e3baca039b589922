// The harness's side of the stand-in for the C library (libc_standin.cpp), which the suite
// loads into the game: the variables that set its clock and its log, and what the log says.
#pragma once

#include <string>
#include <vector>

namespace guess_number_test::standin
{

inline constexpr const char* clockVariable = "STANDIN_TIME"; // seconds since the epoch
inline constexpr const char* logVariable = "STANDIN_LOG";    // a file that it appends to

// The game's calls of time, srand and rand, and its own lookups of environment variables,
// one a line: "time(NULL) = 42", "srand(42)", "rand() = 71876166", "getenv(HOME)".
std::vector<std::string> platformCallsIn(const std::string& log);

} // namespace guess_number_test::standin
