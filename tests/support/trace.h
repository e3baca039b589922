// What the logs of a traced game show: the writes and opens that strace saw, and the
// platform calls that the clock library logged. Whatever a sanitizer runtime does on its
// own account is left out here, and only here.
#pragma once

#include <string>
#include <vector>

namespace guess_number_test
{

struct Write {
	int fd = -1;
	std::string data;
	std::string result; // "16", or "-1 ENOSPC (No space left on device) (INJECTED)"
};

// The game's writes to its three standard streams, from a `Game::tracingWrites` log, each
// of which must go to standard output: any other fails the test.
std::vector<Write> writesIn(const std::string& logPath);

// The paths that the game asked to open, in order, from a `Game::tracingOpens` log.
std::vector<std::string> opensIn(const std::string& logPath);

// The calls of time, srand and rand, from a `Game::logPlatformCalls` log, one a line:
// "time(NULL) = 42", "srand(42)", "rand() = 71876166".
std::vector<std::string> platformCallsIn(const std::string& logPath);

} // namespace guess_number_test
