// Whole games as a player sees them: the exact bytes on standard output, nothing on
// standard error, exit status 0, and the moments at which the game waits for a guess.
#include "game.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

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
	game.withClock(clockFor(4)).start();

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

// Reading standard input is the game's only wait: it asks the kernel for no sleep, no timer
// and no timed wait of any kind before an answer or anywhere else.
TEST(Waiting, OnlyForTheInput)
{
	GUESS_SKIP_WHERE(strace.blindToTheGame());
	// Every call that waits for time to pass or arms a timer, on any architecture.
	const std::string waits =
	    "nanosleep clock_nanosleep clock_nanosleep_time64 select pselect6 pselect6_time64 poll "
	    "ppoll ppoll_time64 epoll_wait epoll_pwait epoll_pwait2 alarm setitimer timer_create "
	    "timer_settime timer_settime64 timerfd_create timerfd_settime timerfd_settime64 pause "
	    "rt_sigsuspend rt_sigtimedwait rt_sigtimedwait_time64 futex futex_time64 futex_waitv "
	    "sched_yield";
	const std::string log = temporaryPath("waits.trace");
	Game game;
	game.withClock(clockFor(2)).traced(Strace::calls(log, waits)).start();
	const Ending ending = game.playTurnByTurn({"1\n", "3\n", "2\n"});
	EXPECT_EQ(ending.out, hitAtThird);
	EXPECT_TRUE(endedNormally(ending));
	std::vector<std::string> waited;
	for (const std::string& call : Strace::callsIn(log))
		if (call.find("FUTEX_WAKE") == std::string::npos) // the C++ library's, which waits not
			waited.push_back(call);
	EXPECT_EQ(waited, std::vector<std::string>{});
}

} // namespace
} // namespace guess_number_test
