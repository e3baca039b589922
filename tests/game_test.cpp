// Whole games as a player sees them: the exact bytes on standard output, nothing on
// standard error, exit status 0, and the moments at which the game waits for a guess.
#include "game.h"

#include <gtest/gtest.h>
#include <string>

namespace guess_test
{
namespace
{

// 80 bytes.
const std::string hitAtFirst = "You have 3 left\n"
                               "Guess a number between 1 and 4 (inclusive): you win!\n"
                               "Game over!\n";
// 152 bytes.
const std::string hitAtSecond = "You have 3 left\n"
                                "Guess a number between 1 and 4 (inclusive): Guess again\n"
                                "You have 2 left\n"
                                "Guess a number between 1 and 4 (inclusive): you win!\n"
                                "Game over!\n";
// 224 bytes.
const std::string hitAtThird = "You have 3 left\n"
                               "Guess a number between 1 and 4 (inclusive): Guess again\n"
                               "You have 2 left\n"
                               "Guess a number between 1 and 4 (inclusive): Guess again\n"
                               "You have 1 left\n"
                               "Guess a number between 1 and 4 (inclusive): you win!\n"
                               "Game over!\n";
// 227 bytes.
const std::string threeMisses = "You have 3 left\n"
                                "Guess a number between 1 and 4 (inclusive): Guess again\n"
                                "You have 2 left\n"
                                "Guess a number between 1 and 4 (inclusive): Guess again\n"
                                "You have 1 left\n"
                                "Guess a number between 1 and 4 (inclusive): Guess again\n"
                                "Game over!\n";

class EverySecret : public testing::TestWithParam<int>
{
  protected:
	const int secret = GetParam();
	const std::time_t clock = clockFor(secret);
	// Numbers from 1 to 4 other than the secret.
	const std::string other = std::to_string(secret % 4 + 1);
	const std::string another = std::to_string((secret + 1) % 4 + 1);
	const std::string hit = std::to_string(secret);

	void expectGame(const std::string& input, const std::string& expected)
	{
		const Ending game = play(input, clock);
		EXPECT_EQ(game.out, expected) << "input: " << input;
		EXPECT_TRUE(endedNormally(game));
	}
};

TEST_P(EverySecret, HitAtEachTurnAndThreeMisses)
{
	expectGame(hit + "\n", hitAtFirst);
	expectGame(other + "\n" + hit + "\n", hitAtSecond);
	expectGame(other + "\n" + another + "\n" + hit + "\n", hitAtThird);
	expectGame(other + "\n" + another + "\n" + other + "\n", threeMisses);
}

TEST_P(EverySecret, NumbersOutsideTheRangeAreOrdinaryMisses)
{
	expectGame("0\n-" + hit + "\n" + std::to_string(secret + 4) + "\n", threeMisses);
	expectGame("-1\n5\n" + hit + "\n", hitAtThird);
}

TEST_P(EverySecret, NumbersOnOneLineAreTakenOnePerTurn)
{
	expectGame(other + " " + another + " " + hit + "\n", hitAtThird);
	expectGame(other + "\t" + hit + " " + another + "\n", hitAtSecond);
}

TEST_P(EverySecret, InputAfterTheWinningNumberIsNeverRead)
{
	expectGame(hit + "\n" + hit + "\n" + "garbage\n", hitAtFirst);
}

INSTANTIATE_TEST_SUITE_P(Secret, EverySecret, testing::Values(1, 2, 3, 4));

TEST(Waiting, EachTurnShowsItsCountAndPromptBeforeTheGameWaits)
{
	Game game;
	game.at(clockFor(4)).start();

	ASSERT_TRUE(game.waitsForInput());
	EXPECT_EQ(game.output(), "You have 3 left\n"
	                         "Guess a number between 1 and 4 (inclusive): ");
	game.type("1\n");
	ASSERT_TRUE(game.waitsForInput());
	EXPECT_EQ(game.output(), "You have 3 left\n"
	                         "Guess a number between 1 and 4 (inclusive): Guess again\n"
	                         "You have 2 left\n"
	                         "Guess a number between 1 and 4 (inclusive): ");
	game.type("\n   \n"); // blank lines are passed over, with no new prompt
	ASSERT_TRUE(game.waitsForInput());
	EXPECT_EQ(game.output(), transcript("miss, waits"));
	game.type("2\n");
	ASSERT_TRUE(game.waitsForInput());
	EXPECT_EQ(game.output(), transcript("miss, miss, waits"));
	game.type("4\n");
	EXPECT_FALSE(game.waitsForInput());

	const Ending ending = game.finish();
	EXPECT_EQ(ending.out, hitAtThird);
	EXPECT_TRUE(endedNormally(ending));
}

TEST(Waiting, AHitEndsTheGameWithoutReadingMore)
{
	Game game;
	game.at(clockFor(3)).start();
	ASSERT_TRUE(game.waitsForInput());
	game.type("3\n");
	EXPECT_FALSE(game.waitsForInput()) << "standard input is still open";
	EXPECT_EQ(game.finish().out, hitAtFirst);
}

TEST(Waiting, AfterAFailedReadTheRemainingTurnsFollowAtOnce)
{
	Game game;
	game.at(clockFor(1)).start();
	ASSERT_TRUE(game.waitsForInput());
	game.type("one\n");
	EXPECT_FALSE(game.waitsForInput()) << "standard input is still open";

	const Ending ending = game.finish();
	EXPECT_EQ(ending.out, threeMisses);
	EXPECT_TRUE(endedNormally(ending));
}

TEST(Waiting, InputAtItsEndPlaysThreeMissesWithoutWaiting)
{
	for (const std::time_t clock : {clockFor(1), clockFor(4)}) {
		Game game;
		game.at(clock).inputFrom("/dev/null").start();
		EXPECT_FALSE(game.waitsForInput());
		const Ending ending = game.finish();
		EXPECT_EQ(ending.out, threeMisses);
		EXPECT_TRUE(endedNormally(ending));
	}
}

} // namespace
} // namespace guess_test
