// Test-only stand-in for the C library's clock, loaded into the game with LD_PRELOAD so
// that a test knows which secret the game draws.  The game itself knows nothing of it.
//
//   FAKECLOCK_TIME=N   time() returns N (seconds since the epoch) instead of the real clock.
//   FAKECLOCK_LOG=F    every call of time, srand and rand appends one line to the file F,
//                      such as "time(NULL) = 42", "srand(42)" and "rand() = 71876166".
//
// srand and rand pass through to the C library; they are wrapped only to be logged.

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{

template <typename Function>
Function next(const char* name)
{
	return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

template <typename... Values>
void log(const char* format, Values... values)
{
	const char* path = std::getenv("FAKECLOCK_LOG");
	if (path == nullptr)
		return;
	char line[128];
	const int length = std::snprintf(line, sizeof line, format, values...);
	const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
	if (fd < 0 || length <= 0)
		std::abort();
	if (write(fd, line, static_cast<size_t>(length)) != length)
		std::abort();
	close(fd);
}

} // namespace

extern "C" time_t time(time_t* result)
{
	time_t now;
	if (const char* fixed = std::getenv("FAKECLOCK_TIME"))
		now = static_cast<time_t>(std::strtoll(fixed, nullptr, 10));
	else
		now = next<time_t (*)(time_t*)>("time")(nullptr);
	if (result == nullptr)
		log("time(NULL) = %" PRId64 "\n", static_cast<int64_t>(now));
	else
		log("time(%p) = %" PRId64 "\n", static_cast<void*>(result), static_cast<int64_t>(now));
	if (result != nullptr)
		*result = now;
	return now;
}

extern "C" void srand(unsigned seed)
{
	log("srand(%u)\n", seed);
	next<void (*)(unsigned)>("srand")(seed);
}

extern "C" int rand()
{
	const int value = next<int (*)()>("rand")();
	log("rand() = %d\n", value);
	return value;
}
