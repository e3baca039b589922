// Runs the real guess binary the way a player or a calling program would: as its own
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
// The expected texts are in expected.h, the reading of strace logs in trace.h.
#pragma once

#include "expected.h"
#include "trace.h"

#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace guess_test
{

// A clock value (seconds since the epoch) at which the game draws `secret`.
std::time_t clockFor(int secret);

struct Ending {
	std::string out; // everything the game wrote to standard output (when that is a pipe)
	std::string err; // everything it wrote to standard error
	int status = 0;  // the wait status
	long peakMemoryKiB = 0;

	bool exitedWith(int code) const;
	bool killedBy(int signal) const;
};

// Exit status 0 and nothing on standard error: how every game that reaches its end ends.
testing::AssertionResult endedNormally(const Ending& ending);

class Game
{
  public:
	Game() = default;
	Game(const Game&) = delete;
	Game& operator=(const Game&) = delete;
	~Game();

	// Set-up, before start().
	Game& at(std::time_t clock);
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
	void type(std::string_view bytes);
	void closeInput();

	// Waits until the game either blocks reading a guess, with every byte typed so far
	// consumed (true), or has ended (false).
	bool waitsForInput();
	// Bytes typed or left in standard input that the game has not read yet.
	int unreadInput();
	// Standard output so far, read without waiting.
	std::string output();
	// Standard output so far, waiting until it is at least `size` bytes long or the game
	// has ended.
	std::string outputOfAtLeast(std::size_t size);
	// Closes standard input, waits for the end and gathers what the game wrote.
	Ending finish();

  private:
	enum class Source { Pipe, Path, Closed, Terminal };
	enum class Sink { Pipe, Path, Closed, GoneReader, Terminal };

	bool hasEnded();
	pid_t watchedPid();
	void traceWith(std::string logPath, const std::string& calls, std::vector<std::string> options);
	void drainOutputToItsEnd();

	std::vector<std::string> args_;
	std::vector<std::string> env_;
	std::vector<std::string> wrapper_;
	bool wrapperIsStrace_ = false; // strace passes the preload to the game alone
	bool preload_ = false;
	bool ignoreSigpipe_ = false;
	Source source_ = Source::Pipe;
	Sink sink_ = Sink::Pipe;
	std::string typedAhead_;
	std::string inputPath_;
	std::string outputPath_;

	pid_t pid_ = -1;
	pid_t watched_ = -1;
	int status_ = 0;
	long peakMemoryKiB_ = 0;
	bool ended_ = false;
	int input_ = -1;    // our end of standard input
	int output_ = -1;   // our end of standard output
	int errors_ = -1;   // our end of standard error
	int terminal_ = -1; // our copy of the terminal's own side, to see unread input
	std::string out_;
	std::string err_;
};

// One whole game through pipes: `input` is written and closed at once.
Ending play(std::string_view input, std::time_t clock);

// A fresh file name in the test's temporary directory.
std::string temporaryPath(std::string_view name);

} // namespace guess_test
