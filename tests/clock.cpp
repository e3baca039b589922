// The suite's mock of the C library's clock and generator, loaded into the game with
// LD_PRELOAD. time() gives GUESS_CLOCK, seconds since the epoch, so that a test knows the
// secret; srand() and rand() are the C library's own. Each may be called once: a game that
// read the clock, seeded or drew again would change its secret in real play, so a second call
// aborts the game, saying which, and fails whatever test it plays.
//
// Built as the game is built, so that this time() is the one the game calls, on a 32-bit
// target glibc's __time64. A value that the build's time_t cannot hold fails as glibc's time()
// fails, with -1 and EOVERFLOW; GUESS_CLOCK unset or not a number is the suite's own fault,
// and aborts the game.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>

namespace
{

// Aborts the game at the second call of the function that `called` stands for.
void once(bool& called, const char* call)
{
	if (called) {
		(void)std::fputs("clock.so: the game called ", stderr);
		(void)std::fputs(call, stderr);
		(void)std::fputs(" a second time\n", stderr);
		std::abort();
	}
	called = true;
}

template <typename Function>
Function libc(const char* name)
{
	// POSIX lets dlsym's object pointer be cast to the function that it finds.
	return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name)); // NOLINT(*-reinterpret-cast)
}

} // namespace

extern "C" std::time_t time(std::time_t* result)
{
	static bool called = false;
	once(called, "time()");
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

extern "C" void srand(unsigned seed)
{
	static bool called = false;
	once(called, "srand()");
	libc<void (*)(unsigned)>("srand")(seed);
}

extern "C" int rand()
{
	static bool called = false;
	once(called, "rand()");
	return libc<int (*)()>("rand")();
}
