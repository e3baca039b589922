// A stand-in for the C library's clock, environment and generator, loaded into the game with
// LD_PRELOAD for tests only: it fixes the clock, so that a test knows which secret the game
// draws, and logs the game's calls of these functions. The game itself knows nothing of it.
//
//   STANDIN_TIME=N    time() returns N (seconds since the epoch) instead of the real clock.
//   STANDIN_LOG=F     every call of time, srand and rand appends one line to the file F,
//                      such as "time(NULL) = 42", "srand(42)" and "rand() = 71876166"; so
//                      does every lookup of an environment variable that the game's own
//                      code makes, such as "getenv(HOME)", but not those of its libraries.
//
// It is built as the game is, so that `time` here is the call the game makes: on a 32-bit
// target with 64-bit time that is glibc's __time64.  A clock that such a build's time_t
// cannot hold fails as glibc's time fails, with -1 and EOVERFLOW, so that no wrong build
// can pass for a right one.  srand and rand pass through to the C library; they are
// wrapped only to be logged.

#include "standin.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits>
#include <link.h>
#include <sys/auxv.h>
#include <unistd.h>

namespace
{

namespace standin = guess_number_test::standin;

#ifdef __USE_TIME_BITS64
constexpr const char* timeSymbol = "__time64";
#else
constexpr const char* timeSymbol = "time";
#endif

template <typename Function>
Function next(const char* name)
{
	return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The C library's getenv, which the one below stands in for: it looks the name up in the
// environment the same way, and needs nothing loaded to do it.
char* lookUp(const char* name)
{
	const std::size_t length = std::strlen(name);
	for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
		if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=')
			return *entry + length + 1;
	return nullptr;
}

template <typename... Values>
void log(const char* format, Values... values)
{
	const char* path = lookUp(standin::logVariable);
	if (path == nullptr)
		return;
	std::array<char, 128> line{};
	const int wanted = std::snprintf(line.data(), line.size(), format, values...);
	// A line too long for the buffer is logged cut short, ending as every line does.
	const std::size_t length =
	    wanted < 0 ? 0 : std::min(static_cast<std::size_t>(wanted), line.size() - 1);
	if (length > 0 && static_cast<std::size_t>(wanted) > length)
		line.at(length - 1) = '\n';
	const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
	if (fd < 0 || length == 0)
		std::abort();
	if (write(fd, line.data(), length) != static_cast<ssize_t>(length) || close(fd) < 0)
		std::abort();
}

std::time_t fixedClock(const char* fixed)
{
	const std::int64_t seconds = std::strtoll(fixed, nullptr, 10);
	if (seconds < std::numeric_limits<std::time_t>::min() ||
	    seconds > std::numeric_limits<std::time_t>::max()) {
		errno = EOVERFLOW;
		return static_cast<std::time_t>(-1);
	}
	return static_cast<std::time_t>(seconds);
}

// Whether `code` is in the program itself, whose link map has no name, and not in a library.
bool inTheProgram(const void* code)
{
	Dl_info info;
	void* map = nullptr;
	return dladdr1(code, &info, &map, RTLD_DL_LINKMAP) != 0 && map != nullptr &&
	       static_cast<link_map*>(map)->l_name[0] == '\0';
}

} // namespace

extern "C" char* getenv(const char* name)
{
	if (lookUp(standin::logVariable) != nullptr && inTheProgram(__builtin_return_address(0)))
		log("getenv(%s)\n", name);
	return lookUp(name);
}

extern "C" char* secure_getenv(const char* name)
{
	if (lookUp(standin::logVariable) != nullptr && inTheProgram(__builtin_return_address(0)))
		log("secure_getenv(%s)\n", name);
	return getauxval(AT_SECURE) != 0 ? nullptr : lookUp(name);
}

extern "C" std::time_t time(std::time_t* result)
{
	const char* fixed = lookUp(standin::clockVariable);
	const std::time_t now = fixed != nullptr
	                            ? fixedClock(fixed)
	                            : next<std::time_t (*)(std::time_t*)>(timeSymbol)(nullptr);
	if (result == nullptr)
		log("time(NULL) = %" PRId64 "\n", static_cast<std::int64_t>(now));
	else
		log("time(%p) = %" PRId64 "\n", static_cast<void*>(result), static_cast<std::int64_t>(now));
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
