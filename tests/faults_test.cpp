// Console faults.  A failing output stops the output and nothing else; a failing input
// ends the input and nothing else; neither shows on standard error or in the exit status.
#include "game.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace guess_test
{
namespace
{

std::string contentsOf(const std::string& path)
{
	std::ifstream file(path, std::ios::binary);
	return {std::istreambuf_iterator<char>(file), {}};
}

// The writes in a trace, all of which must go to standard output.
std::vector<Write> writesToStandardOutput(const std::string& log)
{
	const std::vector<Write> writes = writesIn(log);
	for (const Write& w : writes)
		EXPECT_EQ(w.fd, 1) << w.data;
	return writes;
}

// Plays 1, 2, 3 against the secret 4, one guess at a time, insisting that the game waits
// for each of them.
Ending playThreeMissesTurnByTurn(Game& game)
{
	game.at(clockFor(4)).start();
	for (const char* guess : {"1\n", "2\n", "3\n"}) {
		EXPECT_TRUE(game.waitsForInput()) << "before typing " << guess;
		game.type(guess);
	}
	EXPECT_FALSE(game.waitsForInput());
	return game.finish();
}

struct Rejecting {
	const char* name;
	void (*direct)(Game&);
	const char* error; // of the one write the game attempts
};

std::ostream& operator<<(std::ostream& os, const Rejecting& r)
{
	return os << r.name;
}

class OutputRejected : public testing::TestWithParam<Rejecting>
{
};

TEST_P(OutputRejected, TheGameStillReadsEveryGuessAndWritesNoMore)
{
	const std::string log = temporaryPath("writes.trace");
	Game game;
	GetParam().direct(game);
	game.tracingWrites(log);
	const Ending ending = playThreeMissesTurnByTurn(game);
	EXPECT_TRUE(endedNormally(ending));

	// The first flush is the first write, and after its failure the game tries no other.
	const std::vector<Write> writes = writesToStandardOutput(log);
	ASSERT_EQ(writes.size(), 1u);
	EXPECT_EQ(writes[0].data, "You have 3 left\n");
	EXPECT_EQ(writes[0].result.rfind(GetParam().error, 0), 0u) << writes[0].result;
}

INSTANTIATE_TEST_SUITE_P(
    Output, OutputRejected,
    testing::Values(Rejecting{"DeviceFull", [](Game& g) { g.outputTo("/dev/full"); }, "-1 ENOSPC"},
                    Rejecting{"Closed", [](Game& g) { g.outputClosed(); }, "-1 EBADF"}),
    [](const auto& info) { return std::string(info.param.name); });

class OneWriteFails : public testing::TestWithParam<std::size_t>
{
};

TEST_P(OneWriteFails, OutputStopsThereWhileTheGamePlaysOn)
{
	const std::size_t failing = GetParam(); // counted from 1
	const std::vector<std::string> flushes = flushesOf(hitAtThird, 3);
	const std::string destination = temporaryPath("output");
	const std::string log = temporaryPath("writes.trace");
	Game game;
	game.at(clockFor(2))
	    .outputTo(destination)
	    .tracingWrites(log, {"-P", destination, "-e",
	                         "inject=write:error=ENOSPC:when=" + std::to_string(failing)})
	    .start();
	for (const char* guess : {"1\n", "3\n", "2\n"}) {
		EXPECT_TRUE(game.waitsForInput()) << "before typing " << guess;
		game.type(guess);
	}
	const Ending ending = game.finish();
	EXPECT_TRUE(endedNormally(ending));

	std::string delivered;
	for (std::size_t i = 0; i + 1 < failing; ++i)
		delivered += flushes[i];
	EXPECT_EQ(contentsOf(destination), delivered);
	const std::vector<Write> writes = writesToStandardOutput(log);
	ASSERT_EQ(writes.size(), failing) << "no write may follow the failed one";
	EXPECT_EQ(writes.back().data, flushes[failing - 1]);
	EXPECT_EQ(writes.back().result.rfind("-1 ENOSPC", 0), 0u) << writes.back().result;
}

INSTANTIATE_TEST_SUITE_P(Output, OneWriteFails, testing::Range<std::size_t>(1, 11),
                         [](const auto& info) { return "Write" + std::to_string(info.param); });

TEST(GoneReader, SigpipeEndsTheGameAtTheFirstLineBeforeAnyRead)
{
	Game game;
	game.at(clockFor(1)).typedAhead("1\n2\n3\n").outputToGoneReader().start();
	EXPECT_FALSE(game.waitsForInput());
	EXPECT_EQ(game.unreadInput(), 6) << "the game read its input";
	const Ending ending = game.finish();
	EXPECT_TRUE(ending.killedBy(SIGPIPE)) << "wait status " << ending.status;
	EXPECT_EQ(ending.err, "");

	const std::string log = temporaryPath("writes.trace");
	Game traced;
	traced.at(clockFor(1)).outputToGoneReader().tracingWrites(log).start();
	EXPECT_TRUE(traced.finish().killedBy(SIGPIPE));
	const std::vector<Write> writes = writesToStandardOutput(log);
	ASSERT_EQ(writes.size(), 1u);
	EXPECT_EQ(writes[0].data, "You have 3 left\n");
	EXPECT_EQ(writes[0].result.rfind("-1 EPIPE", 0), 0u) << writes[0].result;
}

TEST(GoneReader, WithSigpipeIgnoredTheGamePlaysOn)
{
	Game game;
	game.ignoringSigpipe().outputToGoneReader();
	const Ending ending = playThreeMissesTurnByTurn(game);
	EXPECT_TRUE(endedNormally(ending));
}

struct Unreadable {
	const char* name;
	void (*direct)(Game&);
};

std::ostream& operator<<(std::ostream& os, const Unreadable& u)
{
	return os << u.name;
}

class InputUnreadable : public testing::TestWithParam<Unreadable>
{
};

// Whatever the secret: no value that the failed reads leave behind may hit it.
TEST_P(InputUnreadable, CountsAsItsEndWithoutWaiting)
{
	for (int secret = 1; secret <= 4; ++secret) {
		Game game;
		GetParam().direct(game);
		game.at(clockFor(secret)).start();
		EXPECT_FALSE(game.waitsForInput()) << "secret " << secret;
		const Ending ending = game.finish();
		EXPECT_EQ(ending.out, threeMisses) << "secret " << secret;
		EXPECT_TRUE(endedNormally(ending));
	}
}

INSTANTIATE_TEST_SUITE_P(Input, InputUnreadable,
                         testing::Values(Unreadable{"Closed", [](Game& g) { g.inputClosed(); }},
                                         Unreadable{"Directory", [](Game& g) { g.inputFrom("/"); }},
                                         Unreadable{"DevNull",
                                                    [](Game& g) { g.inputFrom("/dev/null"); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// Tens of megabytes in a single read: all of it is consumed, in memory that does not grow
// with it.  The files are written piecemeal so that the suite's own memory, which a child
// starts out with, stays small too.
TEST(HugeInput, IsConsumedInBoundedMemory)
{
	constexpr std::size_t huge = 24 << 20;
	const auto playFile = [](const std::string& name, char filler, std::size_t count,
	                         const std::string& tail) {
		const std::string path = temporaryPath(name);
		{
			std::ofstream file(path, std::ios::binary);
			const std::string piece(1 << 16, filler);
			for (std::size_t written = 0; written < count; written += piece.size())
				file << piece;
			file << tail;
		}
		Game game;
		game.at(clockFor(3)).inputFrom(path).start();
		return game.finish();
	};

	const Ending small = playFile("small", ' ', 0, "3\n");
	const Ending zeros = playFile("zeros", '0', huge, "3\n");
	const Ending blanks = playFile("blanks", ' ', huge, "3\n");
	const Ending nines = playFile("nines", '9', huge, "\n3\n");

	EXPECT_EQ(zeros.out, hitAtFirst) << "leading zeros are ordinary digits";
	EXPECT_EQ(blanks.out, hitAtFirst);
	EXPECT_EQ(nines.out, threeMisses) << "a number beyond the range fails the read";
	constexpr long slackKiB = 4 << 10;
	for (const Ending* big : {&zeros, &blanks, &nines}) {
		EXPECT_TRUE(endedNormally(*big));
		EXPECT_LT(big->peakMemoryKiB, small.peakMemoryKiB + slackKiB);
	}
}

} // namespace
} // namespace guess_test
