// What the game takes from the platform: one look at the clock, one seed, one draw; and
// nothing from its arguments or its environment.
#include "game.h"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace guess_test
{
namespace
{

// Finds the secret of the game at `clock` by playing it: guess 1, 2 and 3 in turn.
int secretOfTheGameAt(std::time_t clock)
{
	const std::string out = play("1 2 3\n", clock).out;
	if (out == transcript("hit, over"))
		return 1;
	if (out == transcript("miss, hit, over"))
		return 2;
	if (out == transcript("miss, miss, hit, over"))
		return 3;
	EXPECT_EQ(out, transcript("miss, miss, miss, over"));
	return 4;
}

TEST(Platform, OneClockReadingSeedsOneDrawThatMakesTheSecret)
{
	constexpr std::time_t beyond32Bits = (std::time_t{1} << 32) + 1'800'000'123;
	const std::string log = temporaryPath("calls.log");
	Game game;
	game.at(beyond32Bits).logPlatformCalls(log).start();
	ASSERT_TRUE(game.waitsForInput());

	std::ifstream calls(log);
	std::string time, seed, draw, more;
	ASSERT_TRUE(std::getline(calls, time) && std::getline(calls, seed) &&
	            std::getline(calls, draw));
	EXPECT_FALSE(std::getline(calls, more)) << "one more call: " << more;
	const std::string clock = " = " + std::to_string(beyond32Bits);
	if (GAME_SANITIZED) // the sanitizer's own wrapper of time() passes storage of its own
		EXPECT_EQ(time.substr(time.find(')') + 1), clock) << time;
	else
		EXPECT_EQ(time, "time(NULL)" + clock);
	EXPECT_EQ(seed, "srand(1800000123)");
	ASSERT_EQ(draw.rfind("rand() = ", 0), 0u) << draw;

	const long drawn = std::stol(draw.substr(9));
	game.type(std::to_string(drawn % 4 + 1) + "\n");
	EXPECT_EQ(game.finish().out, transcript("hit, over"));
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
	const std::string input = "1,000 4\n";
	const std::time_t clock = clockFor(1);
	const std::string expected = "You have 3 left\n"
	                             "Guess a number between 1 and 4 (inclusive): you win!\n"
	                             "Game over!\n";

	Game game;
	game.at(clock)
	    .withArgs({"--help", "-v", "4", "--secret=2", ""})
	    .withEnv({"LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8", "LC_NUMERIC=de_DE.UTF-8",
	              "POSIXLY_CORRECT=1", "COLUMNS=10", "TERM=dumb"})
	    .start();
	game.type(input);
	const Ending ending = game.finish();
	EXPECT_EQ(ending.out, expected);
	EXPECT_TRUE(endedNormally(ending));
}

} // namespace
} // namespace guess_test
