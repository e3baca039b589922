// When output is flushed.  On a pipe the C library holds output until it is flushed, so
// each write(2) that strace shows is one flush: one after every line end, and one before
// each read of a guess while standard input is still good.
#include "game.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace guess_number_test
{
namespace
{

std::vector<std::string> writesOfAGame(const std::string& input, int secret)
{
	const std::string log = temporaryPath("writes.trace");
	Game game;
	game.withClock(clockFor(secret)).traced(Strace::writes(log)).start();
	game.type(input);
	const Ending ending = game.finish();
	EXPECT_TRUE(endedNormally(ending));

	std::vector<std::string> writes;
	std::string written;
	for (const Write& w : Strace::writesIn(log)) {
		EXPECT_EQ(w.result, std::to_string(w.data.size())) << w.data;
		writes.push_back(w.data);
		written += w.data;
	}
	EXPECT_EQ(written, ending.out);
	return writes;
}

TEST(Flushing, EveryLineEndAndEveryPromptBeforeARead)
{
	GUESS_SKIP_WHERE(strace.unavailable());
	EXPECT_EQ(writesOfAGame("1\n3\n2\n", 2), flushesOf(hitAtThird, 3));
}

TEST(Flushing, OnlyTheFirstPromptWhenInputIsAtItsEnd)
{
	GUESS_SKIP_WHERE(strace.unavailable());
	EXPECT_EQ(writesOfAGame("", 3), flushesOf(threeMisses, 1));
}

} // namespace
} // namespace guess_number_test
