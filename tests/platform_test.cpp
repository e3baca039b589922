// What the game takes from the platform: one look at the clock, one seed, one draw; and
// nothing from its arguments, its environment or its locale; and signals that end it as
// they end any program.
#include "game.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace guess_number_test
{
namespace
{

// The clock seeds the generator with its low 32 bits, whatever its value: past 2038, when
// a 32-bit time_t has run out, and past 2106, when 32 bits have; -1, what time() gives
// when it fails, seeds it like any other value.
struct ClockReading : Named {
	std::int64_t clock;
	const char* seed;
};

using OneClockReading = testing::TestWithParam<ClockReading>;

TEST_P(OneClockReading, SeedsOneDrawThatMakesTheSecret)
{
	const ClockReading& reading = GetParam();
	const std::string log = temporaryPath("calls.log");
	Game game;
	game.withClock(reading.clock).logPlatformCalls(log).start();
	ASSERT_TRUE(game.waitsForInput());

	const std::vector<std::string> calls = standin::platformCallsIn(log);
	ASSERT_EQ(calls.size(), 3U) << testing::PrintToString(calls);
	EXPECT_EQ(calls[0], "time(NULL) = " + std::to_string(reading.clock));
	EXPECT_EQ(calls[1], std::string("srand(") + reading.seed + ")");
	ASSERT_EQ(calls[2].rfind("rand() = ", 0), 0U) << calls[2];

	// The secret holds for the whole game, which looks at the clock and draws only once.
	const int secret = secretDrawnFrom(std::stol(calls[2].substr(9)));
	const std::string miss = std::to_string((secret % 4) + 1);
	EXPECT_EQ(game.playTurnByTurn({miss + "\n", miss + "\n", std::to_string(secret) + "\n"}).out,
	          hitAtThird);
	EXPECT_EQ(standin::platformCallsIn(log), calls);
}

INSTANTIATE_TEST_SUITE_P(
    Clock, OneClockReading,
    testing::Values(ClockReading{{"In2026"}, 1'797'000'000, "1797000000"},
                    ClockReading{{"Bit31SetIn2038"}, 2'147'483'648, "2147483648"},
                    ClockReading{{"In2040"}, 2'208'988'800, "2208988800"},
                    ClockReading{{"Past32BitsIn2163"}, 4'294'967'296 + 1'800'000'123, "1800000123"},
                    ClockReading{{"Failed"}, -1, "4294967295"}),
    ByName());

// Arguments of any shape, such as a program's usual options or ones that seem to name a
// secret, change nothing: each game plays as one without them, and reads no argument.
struct Arguments : Named {
	std::vector<std::string> words;
};

using GivenArguments = testing::TestWithParam<Arguments>;

TEST_P(GivenArguments, ChangeNothing)
{
	Game game;
	game.withClock(clockFor(1)).withArgs(GetParam().words).start();
	game.type("4\n1\n");
	const Ending ending = game.finish();
	EXPECT_EQ(ending.out, hitAtSecond);
	EXPECT_TRUE(endedNormally(ending));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, GivenArguments,
    testing::Values(Arguments{{"Help"}, {"--help"}}, Arguments{{"Version"}, {"--version"}},
                    Arguments{{"ShortOptions"}, {"-h", "-V", "-v", "-?", "-n"}},
                    Arguments{{"OptionsWithValues"}, {"--secret=4", "--guesses", "1", "-s4"}},
                    Arguments{{"Numbers"}, {"4", "-1", "0"}},
                    Arguments{{"EndOfOptionsAndADash"}, {"--", "-"}}, Arguments{{"Empty"}, {""}},
                    Arguments{{"Long"}, {std::string(100'000, 'x')}},
                    Arguments{{"NotAscii"}, {"\xff\xfe", "\xc3\xa9", "\x1b[2J"}},
                    Arguments{{"Many"}, std::vector<std::string>(1'000, "--help")}),
    ByName());

// The game looks up no environment variable of its own: the clock library logs every
// lookup that the game's code makes, beside its three platform calls.
TEST(Platform, EnvironmentChangesNothing)
{
	const std::string log = temporaryPath("calls.log");
	Game game;
	game.withClock(clockFor(1))
	    .logPlatformCalls(log)
	    .withEnv({"POSIXLY_CORRECT=1", "COLUMNS=10", "TERM=dumb"})
	    .start();
	game.type("1,000 4\n");
	const Ending ending = game.finish();
	EXPECT_EQ(ending.out, hitAtFirst);
	EXPECT_TRUE(endedNormally(ending));
	const std::vector<std::string> calls = standin::platformCallsIn(log);
	ASSERT_EQ(calls.size(), 3U) << "the game made other calls: " << testing::PrintToString(calls);
	EXPECT_EQ(calls[1].rfind("srand(", 0), 0U) << calls[1];
}

// A German locale, which groups digits with "." and writes a decimal comma, built from the
// machine's locale sources into a directory of the suite's own, to be found through LOCPATH.
const std::string& germanLocales()
{
	static const std::string directory = [] {
		std::string path = temporaryPath("locales");
		std::filesystem::create_directory(path);
		const std::string command = "localedef -i de_DE -f UTF-8 '" + path + "/de_DE.UTF-8'";
		if (std::system(command.c_str()) != 0)
			throw std::runtime_error(command + " failed; the suite needs the locales package");
		return path;
	}();
	return directory;
}

// What reading "1.000" gives under the German locale, read in this process.
int thousandUnderGermanLocale()
{
	setenv("LOCPATH", germanLocales().c_str(), 1);
	const std::locale german("de_DE.UTF-8");
	unsetenv("LOCPATH");
	std::istringstream in("1.000");
	in.imbue(german);
	int number = 0;
	in >> number;
	return number;
}

// The loader's cache, or a path of a shared library: .../libNAME.so with any version
// numbers after it, such as /lib/x86_64-linux-gnu/libc.so.6.
bool isSharedLibrary(const std::string& path)
{
	if (path == "/etc/ld.so.cache")
		return true;
	const std::size_t slash = path.rfind('/');
	if (slash == std::string::npos || path.compare(slash + 1, 3, "lib") != 0)
		return false;
	std::string_view name = std::string_view(path).substr(slash + 1);
	for (std::size_t dot = name.rfind('.'); dot != std::string_view::npos; dot = name.rfind('.')) {
		const std::string_view suffix = name.substr(dot + 1);
		if (suffix == "so")
			return true;
		if (suffix.empty() || suffix.find_first_not_of("0123456789") != std::string_view::npos)
			return false;
		name = name.substr(0, dot);
	}
	return false;
}

// A game under the German locale's settings, which reads a thousand as 1, as in the C locale.
void playUnderGermanLocale(Game& game)
{
	game.withClock(clockFor(1))
	    .withEnv({"LOCPATH=" + germanLocales(), "LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8"})
	    .start();
	game.type("1.000\n");
	const Ending ending = game.finish();
	EXPECT_EQ(ending.out, hitAtFirst) << "1.000 is read as 1, as in the C locale";
	EXPECT_TRUE(endedNormally(ending));
}

TEST(Platform, TakesNoLocaleFromTheEnvironment)
{
	GUESS_SKIP_WHERE(localesUnavailable());
	ASSERT_EQ(thousandUnderGermanLocale(), 1000) << "the locale groups digits";
	Game game;
	playUnderGermanLocale(game);
}

// Nor does it look for one: the only files it opens are the shared libraries it runs with.
TEST(Platform, OpensNoLocaleFile)
{
	GUESS_SKIP_WHERE(localesUnavailable());
	GUESS_SKIP_WHERE(strace.blindToTheGame());
	const std::string log = temporaryPath("opens.trace");
	Game game;
	game.traced(Strace::opens(log));
	playUnderGermanLocale(game);
	for (const std::string& path : Strace::opensIn(log))
		EXPECT_TRUE(isSharedLibrary(path)) << "the game opened " << path;
}

// The game installs no handler: a signal that ends a program ends it while it waits for
// a guess, with nothing more written.
TEST(Platform, SignalsEndTheGameAsTheyEndAnyProgram)
{
	for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
		SCOPED_TRACE(strsignal(signal));
		Game game;
		game.withClock(clockFor(1)).start();
		ASSERT_TRUE(game.waitsForInput());
		game.sendSignal(signal);
		const Ending ending = game.finish();
		EXPECT_TRUE(ending.killedBy(signal)) << "wait status " << ending.status;
		EXPECT_EQ(ending.out, waitingAt(1));
		EXPECT_EQ(ending.err, "");
	}
}

} // namespace
} // namespace guess_number_test
