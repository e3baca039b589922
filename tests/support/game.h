// Runs the real guess-number binary the way a player or a calling program would: as its own
// process, with chosen standard input and output, a clock fixed from outside, and a way to
// tell the moment it waits for the player.
//
//     Game game;
//     game.at(clockFor(3)).start();        // a game whose secret is 3
//     ASSERT_TRUE(game.waitsForInput());   // asleep reading the first guess
//     EXPECT_EQ(game.output(), waitingAt(1));
//     game.type("3\n");
//     const Ending ending = game.finish(); // closes its input and waits for its end
//     EXPECT_EQ(ending.out, hitAtFirst);
//     EXPECT_TRUE(endedNormally(ending));
//
// Every wait gives up after GUESS_TEST_PATIENCE seconds (10 unless set), failing at the
// test's line with what it waited for and what the game had written by then.
//
// The expected texts are in expected.h, the reading of strace logs in trace.h, and what
// the machine gives the suite, with GUESS_SKIP_WITHOUT, in machine.h.
#pragma once

#include "expected.h"
#include "machine.h"
#include "trace.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace guess_number_test
{

// A clock value (seconds since the epoch) at which the game draws `secret`.
std::int64_t clockFor(int secret);

struct Ending {
	std::string out; // everything the game wrote to standard output (when that is a pipe)
	std::string err; // everything it wrote to standard error
	int status = 0;  // the wait status

	[[nodiscard]] bool exitedWith(int code) const;
	[[nodiscard]] bool killedBy(int signal) const;
};

// Exit status 0 and nothing on standard error: how every game that reaches its end ends.
testing::AssertionResult endedNormally(const Ending& ending);

// Where in a test a harness call was made, so that a wait that gives up fails there.
struct Where {
	const char* file;
	int line;
};
inline Where caller(const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
	return {file, line};
}

class Game
{
  public:
	Game() = default;
	Game(const Game&) = delete;
	Game& operator=(const Game&) = delete;
	Game(Game&&) = delete;
	Game& operator=(Game&&) = delete;
	~Game();

	// Set-up, before start().
	Game& at(std::int64_t clock);
	Game& withArgs(std::vector<std::string> args);
	Game& withEnv(std::vector<std::string> assignments); // NAME=VALUE, added to the test's own
	Game& logPlatformCalls(std::string path);            // time, srand and rand, one line each
	Game& typedAhead(std::string bytes);                 // in the input pipe before the game starts
	Game& inputFrom(std::string path);
	Game& inputClosed();
	Game& outputTo(std::string path);
	Game& outputClosed();
	Game& outputToGoneReader(); // a pipe whose reading end is closed before the game starts
	Game& ignoringSigpipe();    // as if started from an environment that ignores it
	Game& onTerminal();         // standard input and output on a pseudo-terminal
	// Under strace, logging the game's writes or the files it opens (see trace.h).
	Game& tracingWrites(std::string logPath, std::vector<std::string> straceOptions = {});
	Game& tracingOpens(std::string logPath);
	// Under valgrind's memcheck, which then reports any memory error or leak on standard
	// error and exits with status 99.
	Game& underMemcheck();

	void start();
	void type(std::string_view bytes) const;
	void closeInput();
	void sendSignal(int signal);

	// Waits until the game either blocks reading a guess, with every byte typed so far
	// consumed (true), or has ended (false).
	bool waitsForInput(Where where = caller());
	// Types each guess once the game waits for it, failing where it does not, and finishes.
	Ending playTurnByTurn(const std::vector<std::string>& guesses, Where where = caller());
	// Bytes typed or left in standard input that the game has not read yet.
	int unreadInput();
	// Where the game's input file stands: how much of it the game has taken.
	[[nodiscard]] std::int64_t inputPosition() const;
	// The most memory the running game has held so far, in KiB.
	long peakMemoryKiB();
	// Standard output so far, read without waiting.
	std::string output();
	// Standard output so far, waiting until it is at least `size` bytes long or the game
	// has ended.
	std::string outputOfAtLeast(std::size_t size, Where where = caller());
	// Closes standard input, waits for the end and gathers what the game wrote.
	Ending finish(Where where = caller());

  private:
	enum class Source { Pipe, Path, Closed, Terminal };
	enum class Sink { Pipe, Path, Closed, GoneReader, Terminal };
	enum class Wrapper { None, Strace, Memcheck };
	struct ChildStreams {
		int in = -1, out = -1, err = -1;
	};

	struct Launch {
		std::vector<std::string> command;
		std::vector<std::string> environment;
	};

	ChildStreams openStreams();
	[[nodiscard]] Launch launchCommand() const;
	void spawn(const ChildStreams& streams, std::vector<std::string> command,
	           std::vector<std::string> environment);

	// Waits until `done` holds, or fails at `where` saying it waited for `what`.
	template <typename Condition>
	void await(const char* what, Where where, Condition done);
	bool hasEnded();
	bool endedWithAllOutput();
	pid_t watchedPid();
	bool drainOutput();

	std::optional<std::int64_t> clock_;
	std::string callLog_;
	std::vector<std::string> args_;
	std::vector<std::string> env_;
	Wrapper wrapper_ = Wrapper::None;
	std::string traceLog_;
	std::string tracedCalls_;
	std::vector<std::string> straceOptions_;
	bool ignoreSigpipe_ = false;
	Source source_ = Source::Pipe;
	Sink sink_ = Sink::Pipe;
	std::string typedAhead_;
	std::string inputPath_;
	std::string outputPath_;

	pid_t pid_ = -1;
	pid_t watched_ = -1;
	int status_ = 0;
	bool ended_ = false;
	int input_ = -1;     // our end of standard input
	int inputFile_ = -1; // our copy of an input file's descriptor, which shares its position
	int output_ = -1;    // our end of standard output
	int errors_ = -1;    // our end of standard error
	int terminal_ = -1;  // our copy of the terminal's own side, to see unread input
	std::string out_;
	std::string err_;
};

// One whole game through pipes: `input` is written and closed at once.
Ending play(std::string_view input, std::int64_t clock, Where where = caller());

// A fresh file name in the test's temporary directory.
std::string temporaryPath(std::string_view name);

// A row of a table of cases, which shows by its name in messages and in test names:
//     struct Case : Named { std::string typed; };
//     INSTANTIATE_TEST_SUITE_P(Typed, Reading, testing::Values(Case{{"Empty"}, ""}), ByName());
struct Named {
	std::string name;
};
std::ostream& operator<<(std::ostream& os, const Named& row);
struct ByName {
	template <typename Row>
	std::string operator()(const testing::TestParamInfo<Row>& info) const
	{
		return info.param.name;
	}
};

} // namespace guess_number_test
