// Whole games as a player sees them: the exact bytes on standard output, nothing on
// standard error, exit status 0, and the moments at which the game waits for a guess.
#include "game.h"

#include <gtest/gtest.h>
#include <string>

namespace guess_number_test
{
namespace
{

class EverySecret : public testing::TestWithParam<int>
{
  protected:
	const int secret = GetParam();
	const std::int64_t clock = clockFor(secret);
	// Numbers from 1 to 4 other than the secret.
	const std::string other = std::to_string((secret % 4) + 1);
	const std::string another = std::to_string(((secret + 1) % 4) + 1);
	const std::string hit = std::to_string(secret);

	void expectGame(const std::string& input, std::string_view expected) const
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

INSTANTIATE_TEST_SUITE_P(Secret, EverySecret, testing::Values(1, 2, 3, 4),
                         [](const auto& info) { return std::to_string(info.param); });

TEST(Waiting, EachTurnShowsItsCountAndPromptBeforeTheGameWaits)
{
	Game game;
	game.at(clockFor(4)).start();

	ASSERT_TRUE(game.waitsForInput());
	EXPECT_EQ(game.output(), waitingAt(1));
	game.type("1\n");
	ASSERT_TRUE(game.waitsForInput());
	EXPECT_EQ(game.output(), waitingAt(2));
	game.type("\n   \n"); // blank lines are passed over, with no new prompt
	ASSERT_TRUE(game.waitsForInput());
	EXPECT_EQ(game.output(), waitingAt(2));
	game.type("2\n");
	ASSERT_TRUE(game.waitsForInput());
	EXPECT_EQ(game.output(), waitingAt(3));
	game.type("4\n");
	EXPECT_FALSE(game.waitsForInput());

	const Ending ending = game.finish();
	EXPECT_EQ(ending.out, hitAtThird);
	EXPECT_TRUE(endedNormally(ending));
}

} // namespace
} // namespace guess_number_test
