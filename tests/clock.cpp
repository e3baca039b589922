// The suite's clock, loaded into the game with LD_PRELOAD: time() gives GUESS_CLOCK, seconds
// since the epoch, so that a test knows the secret. Built as the game is built, so that this
// time() is the one the game calls, on a 32-bit target glibc's __time64. A value that the
// build's time_t cannot hold fails as glibc's time() fails, with -1 and EOVERFLOW; GUESS_CLOCK
// unset or not a number is the suite's own fault, and aborts the game.

#include <cerrno>
#include <cstdlib>
#include <ctime>

extern "C" std::time_t time(std::time_t* result)
{
	const char* fixed = std::getenv("GUESS_CLOCK");
	char* end = nullptr;
	errno = 0;
	const long long seconds = fixed != nullptr ? std::strtoll(fixed, &end, 10) : 0;
	if (fixed == nullptr || end == fixed || *end != '\0' || errno != 0)
		std::abort();
	auto now = static_cast<std::time_t>(seconds);
	if (now != seconds) {
		errno = EOVERFLOW;
		now = -1;
	}
	if (result != nullptr)
		*result = now;
	return now;
}
