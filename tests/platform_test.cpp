// What the game takes from the platform: one look at the clock, one seed, one draw; and
// nothing from its arguments, its environment or its locale.
#include "game.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <locale>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace guess_test
{
namespace
{

// Finds the secret of the game at `clock` by playing it: guess 1, 2 and 3 in turn.
int secretOfTheGameAt(std::time_t clock)
{
	const std::string out = play("1 2 3\n", clock).out;
	if (out == hitAtFirst)
		return 1;
	if (out == hitAtSecond)
		return 2;
	if (out == hitAtThird)
		return 3;
	EXPECT_EQ(out, threeMisses);
	return 4;
}

TEST(Platform, OneClockReadingSeedsOneDrawThatMakesTheSecret)
{
	constexpr std::time_t beyond32Bits = (std::time_t{1} << 32) + 1'800'000'123;
	const std::string log = temporaryPath("calls.log");
	Game game;
	game.at(beyond32Bits).logPlatformCalls(log).start();
	ASSERT_TRUE(game.waitsForInput());

	const std::vector<std::string> calls = platformCallsIn(log);
	ASSERT_EQ(calls.size(), 3u) << testing::PrintToString(calls);
	EXPECT_EQ(calls[0], "time(NULL) = " + std::to_string(beyond32Bits));
	EXPECT_EQ(calls[1], "srand(1800000123)");
	ASSERT_EQ(calls[2].rfind("rand() = ", 0), 0u) << calls[2];

	const long drawn = std::stol(calls[2].substr(9));
	game.type(std::to_string(drawn % 4 + 1) + "\n");
	EXPECT_EQ(game.finish().out, hitAtFirst);
}

TEST(Platform, TheSameSecondDrawsTheSameSecretAndEveryNumberComesUp)
{
	std::set<int> seen;
	for (std::time_t clock = 1'800'000'000; clock < 1'800'000'040; ++clock) {
		const int secret = secretOfTheGameAt(clock);
		EXPECT_EQ(secretOfTheGameAt(clock), secret) << "at " << clock;
		EXPECT_EQ(secretOfTheGameAt(clock + (std::time_t{1} << 32)), secret)
		    << "only the low 32 bits of the clock seed the draw";
		seen.insert(secret);
	}
	EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4}));
}

TEST(Platform, ArgumentsAndEnvironmentChangeNothing)
{
	Game game;
	game.at(clockFor(1))
	    .withArgs({"--help", "-v", "4", "--secret=2", ""})
	    .withEnv({"POSIXLY_CORRECT=1", "COLUMNS=10", "TERM=dumb"})
	    .start();
	game.type("1,000 4\n");
	const Ending ending = game.finish();
	EXPECT_EQ(ending.out, hitAtFirst);
	EXPECT_TRUE(endedNormally(ending));
}

// A German locale, which groups digits with "." and writes a decimal comma, built from the
// machine's locale sources into a directory of the suite's own, to be found through LOCPATH.
const std::string& germanLocales()
{
	static const std::string directory = [] {
		const std::string path = temporaryPath("locales");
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

bool isSharedLibrary(const std::string& path)
{
	static const std::regex library(R"(.*/lib[^/]*\.so(\.[0-9]+)*)");
	return path == "/etc/ld.so.cache" || std::regex_match(path, library);
}

TEST(Platform, TakesNoLocaleFromTheEnvironment)
{
	ASSERT_EQ(thousandUnderGermanLocale(), 1000) << "the locale groups digits";

	const std::string log = temporaryPath("opens.trace");
	Game game;
	game.at(clockFor(1))
	    .withEnv({"LOCPATH=" + germanLocales(), "LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8"})
	    .tracingOpens(log)
	    .start();
	game.type("1.000\n");
	const Ending ending = game.finish();
	EXPECT_EQ(ending.out, hitAtFirst) << "1.000 is read as 1, as in the C locale";
	EXPECT_TRUE(endedNormally(ending));
	for (const std::string& path : opensIn(log))
		EXPECT_TRUE(isSharedLibrary(path)) << "the game opened " << path;
}

} // namespace
} // namespace guess_test
