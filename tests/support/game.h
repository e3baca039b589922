// Runs the real guess-number binary the way a player or a calling program would: as its own
// process, with chosen standard input and output, a clock fixed from outside, and a way to
// tell the moment it waits for the player.
//
//     Game game;
//     game.withClock(clockFor(3)).start(); // a game whose secret is 3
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
// The harness in layers: a Game (here) plays the game in a Process (process.h), which knows
// nothing of the game, inside a wrapper where a test asks for one (wrappers.h), with the
// stand-in for the C library (standin.h). The expected texts are in expected.h, and what the
// machine gives the suite, with GUESS_SKIP_WHERE, in machine.h.
#pragma once

#include "expected.h"
#include "machine.h"
#include "process.h"
#include "standin.h"
#include "wrappers.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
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
	// Since the epoch, which fixes the secret.
	Game& withClock(std::int64_t seconds) { return set(clock_, seconds); }
	Game& withArgs(std::vector<std::string> args) { return set(args_, std::move(args)); }
	// NAME=VALUE, added to the test's own environment or replacing its NAME.
	Game& withEnv(const std::vector<std::string>& assignments);
	// See standin::platformCallsIn.
	Game& logPlatformCalls(std::string path) { return set(callLog_, std::move(path)); }
	// In the input pipe or terminal before the game starts.
	Game& typedAhead(std::string bytes) { return set(streams_.typedAhead, std::move(bytes)); }
	Game& inputFrom(std::string path)
	{
		return set(streams_.in, Streams::In::File).set(streams_.inputPath, std::move(path));
	}
	Game& inputClosed() { return set(streams_.in, Streams::In::Closed); }
	Game& outputTo(std::string path)
	{
		return set(streams_.out, Streams::Out::File).set(streams_.outputPath, std::move(path));
	}
	Game& outputClosed() { return set(streams_.out, Streams::Out::Closed); }
	// A pipe whose reading end is closed before the game starts.
	Game& outputToGoneReader() { return set(streams_.out, Streams::Out::GoneReader); }
	// As if started from an environment that ignores it.
	Game& ignoringSigpipe() { return set(ignoreSigpipe_, true); }
	// Standard input and output on a pseudo-terminal, as the foreground job of a session
	// that stands in for a shell's.
	Game& onTerminal() { return set(streams_.in, Streams::In::Terminal); }
	// Under strace, tracing as a Strace function such as Strace::writes(log) says; read the
	// log with the Strace functions too.
	Game& traced(Trace trace)
	{
		return set(wrapper_, Wrapper::Strace).set(trace_, std::move(trace));
	}
	// Its report, if any, comes on standard error, with status 99.
	Game& underMemcheck() { return set(wrapper_, Wrapper::Memcheck); }
	// Another program in the game's place, with its arguments: for the harness's own tests.
	Game& insteadOfTheGame(std::vector<std::string> command)
	{
		return set(otherProgram_, std::move(command));
	}

	void start();
	// Waits until the game has taken all of `bytes` into its input, failing where it does not.
	void type(std::string_view bytes, Where where = caller());
	void closeInput() { process_->closeInput(); } // see Process::closeInput
	void sendSignal(int signal);

	// Waits until the game either blocks reading a guess, with every byte typed so far
	// consumed (true), or has ended (false).
	bool waitsForInput(Where where = caller());
	// Waits until the game is stopped, as job control stops it (true), or has ended (false).
	bool stops(Where where = caller());
	// Types each guess once the game waits for it, failing where it does not, and finishes.
	Ending playTurnByTurn(const std::vector<std::string>& guesses, Where where = caller());
	// Bytes typed or left in standard input that the game has not read yet.
	[[nodiscard]] int unreadInput() const { return process_->unreadInput(); }
	// Where the game's input file stands: how much of it the game has taken.
	[[nodiscard]] std::int64_t inputPosition() const { return process_->inputPosition(); }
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
	enum class Wrapper { None, Strace, Memcheck };
	template <typename Field, typename Value>
	Game& set(Field& field, Value&& value)
	{
		field = std::forward<Value>(value);
		return *this;
	}

	struct Launch {
		std::vector<std::string> words;
		std::vector<std::string> environment;
	};
	[[nodiscard]] Launch launch() const;
	// Waits until `done` holds, looking again as output comes or as `fd` is ready for
	// `events`, or fails at `where` saying it waited for `what`.
	template <typename Condition>
	void await(const char* what, Where where, Condition done, int fd = -1, short events = 0);
	// Waits until the game's process is `inState` (true) or the game has ended (false).
	template <typename InState>
	bool awaitState(const char* what, Where where, InState inState);
	bool endedWithAllOutput();
	pid_t gamePid();

	std::optional<std::int64_t> clock_;
	std::string callLog_;
	std::vector<std::string> args_;
	std::vector<std::string> otherProgram_;
	std::vector<std::string> env_;
	Wrapper wrapper_ = Wrapper::None;
	Trace trace_;
	bool ignoreSigpipe_ = false;
	Streams streams_;

	std::unique_ptr<Process> process_;
	pid_t game_ = -1; // the game's own process, which a wrapper may have started
	std::string out_;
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
