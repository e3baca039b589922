// Console faults.  A failing output stops the output and nothing else; a failing input
// ends the input and nothing else; neither shows on standard error or in the exit status.
#include "game.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace guess_number_test
{
namespace
{

std::string contentsOf(const std::string& path)
{
	std::ifstream file(path, std::ios::binary);
	return {std::istreambuf_iterator<char>(file), {}};
}

// What the game's first write holds: its first line, which it flushes at once.
const std::string firstFlush = flushesOf(threeMisses, 3).front();

// Plays 1, 2, 3 against the secret 4, one guess at a time, insisting that the game waits
// for each of them.

Ending playThreeMissesTurnByTurn(Game& game, Where where = caller())
{
	game.withClock(clockFor(4)).start();
	return game.playTurnByTurn({"1\n", "2\n", "3\n"}, where);
}

struct Rejecting : Named {
	void (*rejectOutput)(Game&);
	const char* error; // of the one write the game attempts
};

using OutputRejected = testing::TestWithParam<Rejecting>;

TEST_P(OutputRejected, TheGameStillReadsEveryGuessAndWritesNoMore)
{
	GUESS_SKIP_WHERE(strace.unavailable());
	const std::string log = temporaryPath("writes.trace");
	Game game;
	GetParam().rejectOutput(game);
	game.traced(Strace::writes(log));
	const Ending ending = playThreeMissesTurnByTurn(game);
	EXPECT_TRUE(endedNormally(ending));

	// The first flush is the first write, and after its failure the game tries no other.
	const std::vector<Write> writes = Strace::writesIn(log);
	ASSERT_EQ(writes.size(), 1U) << "no write may follow the failed one";
	EXPECT_EQ(writes[0].data, firstFlush);
	EXPECT_EQ(writes[0].result.rfind(GetParam().error, 0), 0U) << writes[0].result;
}

INSTANTIATE_TEST_SUITE_P(
    Output, OutputRejected,
    testing::Values(
        Rejecting{{"DeviceFull"}, [](Game& g) { g.outputTo("/dev/full"); }, "-1 ENOSPC"},
        Rejecting{{"Closed"}, [](Game& g) { g.outputClosed(); }, "-1 EBADF"},
        Rejecting{{"GoneReaderWithSigpipeIgnored"},
                  [](Game& g) { g.ignoringSigpipe().outputToGoneReader(); },
                  "-1 EPIPE"}),
    ByName());

// A game won at the third guess, one write a flush.
const std::vector<std::string> flushesOfAWinAtTheThird = flushesOf(hitAtThird, 3);

using OneWriteFails = testing::TestWithParam<std::size_t>;

TEST_P(OneWriteFails, OutputStopsThereWhileTheGamePlaysOn)
{
	GUESS_SKIP_WHERE(strace.unavailable());
	const std::size_t failing = GetParam(); // counted from 1
	const std::vector<std::string>& flushes = flushesOfAWinAtTheThird;
	const std::string destination = temporaryPath("output");
	const std::string log = temporaryPath("writes.trace");
	Game game;
	game.withClock(clockFor(2))
	    .outputTo(destination)
	    .traced(Strace::writesFailingAt(log, destination, failing, "ENOSPC"))
	    .start();
	const Ending ending = game.playTurnByTurn({"1\n", "3\n", "2\n"});
	EXPECT_TRUE(endedNormally(ending));

	std::string delivered;
	for (std::size_t i = 0; i + 1 < failing; ++i)
		delivered += flushes[i];
	EXPECT_EQ(contentsOf(destination), delivered);
	const std::vector<Write> writes = Strace::writesIn(log);
	ASSERT_EQ(writes.size(), failing) << "no write may follow the failed one";
	EXPECT_EQ(writes.back().data, flushes[failing - 1]);
	EXPECT_EQ(writes.back().result.rfind("-1 ENOSPC", 0), 0U) << writes.back().result;
}

INSTANTIATE_TEST_SUITE_P(Output, OneWriteFails,
                         testing::Range<std::size_t>(1, flushesOfAWinAtTheThird.size() + 1),
                         [](const auto& info) { return "Write" + std::to_string(info.param); });

TEST(GoneReader, SigpipeEndsTheGameAtTheFirstLineBeforeAnyRead)
{
	Game game;
	game.withClock(clockFor(1)).typedAhead("1\n2\n3\n").outputToGoneReader().start();
	EXPECT_FALSE(game.waitsForInput());
	EXPECT_EQ(game.unreadInput(), 6) << "the game read its input";
	const Ending ending = game.finish();
	EXPECT_TRUE(ending.killedBy(SIGPIPE)) << "wait status " << ending.status;
	EXPECT_EQ(ending.err, "");
}

TEST(GoneReader, SigpipeComesAtTheFirstWrite)
{
	GUESS_SKIP_WHERE(strace.unavailable());
	const std::string log = temporaryPath("writes.trace");
	Game traced;
	traced.withClock(clockFor(1)).outputToGoneReader().traced(Strace::writes(log)).start();
	EXPECT_TRUE(traced.finish().killedBy(SIGPIPE));
	const std::vector<Write> writes = Strace::writesIn(log);
	ASSERT_EQ(writes.size(), 1U);
	EXPECT_EQ(writes[0].data, firstFlush);
	EXPECT_EQ(writes[0].result.rfind("-1 EPIPE", 0), 0U) << writes[0].result;
}

struct Unreadable : Named {
	void (*spoilInput)(Game&);
};

using InputUnreadable = testing::TestWithParam<Unreadable>;

// Whatever the secret: no value that the failed reads leave behind may hit it.
TEST_P(InputUnreadable, CountsAsItsEndWithoutWaiting)
{
	for (int secret = 1; secret <= 4; ++secret) {
		Game game;
		GetParam().spoilInput(game);
		game.withClock(clockFor(secret)).start();
		EXPECT_FALSE(game.waitsForInput()) << "secret " << secret;
		const Ending ending = game.finish();
		EXPECT_EQ(ending.out, threeMisses) << "secret " << secret;
		EXPECT_TRUE(endedNormally(ending));
	}
}

INSTANTIATE_TEST_SUITE_P(
    Input, InputUnreadable,
    testing::Values(Unreadable{{"Closed"}, [](Game& g) { g.inputClosed(); }},
                    Unreadable{{"Directory"}, [](Game& g) { g.inputFrom("/"); }},
                    Unreadable{{"DevNull"}, [](Game& g) { g.inputFrom("/dev/null"); }}),
    ByName());

// Megabytes in a single read: all of it is consumed, in memory that does not grow with it.
// The game's peak while it waits for the byte after them is set against its own peak at the
// first prompt.  A sound game's grows by a page at most, so the bound is 1 MiB; a game that
// keeps what it reads grows by the whole input, eight times that.
struct Flood : Named {
	char filler;
	std::string tail;
	std::string_view output;
};

using HugeInput = testing::TestWithParam<Flood>;

TEST_P(HugeInput, IsConsumedInBoundedMemory)
{
	const Flood& flood = GetParam();
	Game game;
	game.withClock(clockFor(3)).start();
	ASSERT_TRUE(game.waitsForInput());
	const long atFirstPromptKiB = game.peakMemoryKiB();
	const std::string piece(1 << 16, flood.filler);
	for (int pieces = 0; pieces < 128; ++pieces) // 8 MiB
		game.type(piece);
	ASSERT_TRUE(game.waitsForInput()) << "the game waits for the byte after them";
	EXPECT_LT(game.peakMemoryKiB(), atFirstPromptKiB + (1 << 10));
	game.type(flood.tail);
	const Ending ending = game.finish();
	EXPECT_EQ(ending.out, flood.output);
	EXPECT_TRUE(endedNormally(ending));
}

INSTANTIATE_TEST_SUITE_P(Input, HugeInput,
                         testing::Values(Flood{{"Blanks"}, ' ', "3\n", hitAtFirst},
                                         // Leading zeros are ordinary digits.
                                         Flood{{"Zeros"}, '0', "3\n", hitAtFirst},
                                         // A number beyond the range fails the read.
                                         Flood{{"Nines"}, '9', "\n", threeMisses}),
                         ByName());

} // namespace
} // namespace guess_number_test
