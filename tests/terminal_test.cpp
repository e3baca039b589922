// A game on a pseudo-terminal, typed as a person types: digits and the Enter key, which
// the terminal sends as a carriage return.  The terminal echoes what is typed and turns
// each line end into a carriage return and a line feed; the screen below is all of that.
#include "game.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace guess_number_test
{
namespace
{

// The screen that the game leaves at its end, which must then be a normal one.
void expectLastScreen(Game& game, const std::string& screen, Where where = caller())
{
	EXPECT_EQ(game.outputOfAtLeast(screen.size(), where), screen);
	const Ending ending = game.finish(where);
	EXPECT_EQ(ending.out, screen);
	EXPECT_TRUE(endedNormally(ending));
}

TEST(Terminal, ThePromptShowsAndTheEchoStaysOnItsLine)
{
	Game game;
	game.withClock(clockFor(4)).onTerminal().start();

	const std::string firstTurn = asTerminalShows(waitingAt(1));
	ASSERT_TRUE(game.waitsForInput());
	EXPECT_EQ(game.outputOfAtLeast(firstTurn.size()), firstTurn);

	game.type("1\r");
	const std::string secondTurn = asTerminalShows(waitingAt(2), {"1"});
	EXPECT_EQ(game.outputOfAtLeast(secondTurn.size()), secondTurn);
	ASSERT_TRUE(game.waitsForInput());

	game.type("4\r");
	expectLastScreen(game, asTerminalShows(hitAtSecond, {"1", "4"}));
}

// Typed before the game reads anything, the terminal echoes them first; each must then count
// for its own turn, with none thrown away by the game.
TEST(Terminal, GuessesTypedAheadEachCountForTheirOwnTurn)
{
	Game game;
	game.withClock(clockFor(3)).onTerminal().typedAhead("1\r2\r3\r").start();
	ASSERT_FALSE(game.waitsForInput())
	    << "the game waits, with three guesses typed ahead; the screen shows:\n"
	    << game.output();
	expectLastScreen(game, "1\r\n2\r\n3\r\n" + asTerminalShows(hitAtThird));
}

// Job control is the shell's and the terminal's: Ctrl-Z, or any stop signal, stops the game
// where it waits for a guess, and once it goes on, as `fg` lets it, the guess typed then
// counts for that same turn.
TEST(Terminal, StopSignalsStopTheGameUntilItGoesOnInTheSameTurn)
{
	Game game;
	game.withClock(clockFor(4)).onTerminal().start();
	struct Stop {
		const char* how;
		void (*stop)(Game&);
		const char* echo; // of the key, which the terminal shows as it takes it
	};
	const Stop stops[] = {
	    {"the Ctrl-Z key", [](Game& g) { g.type("\x1a"); }, "^Z"},
	    {"SIGTTIN", [](Game& g) { g.sendSignal(SIGTTIN); }, ""},
	    {"SIGTTOU", [](Game& g) { g.sendSignal(SIGTTOU); }, ""},
	};
	std::vector<std::string> typed;
	for (const Stop& stop : stops) {
		SCOPED_TRACE(stop.how);
		ASSERT_TRUE(game.waitsForInput());
		// All that it has written is on the screen before the stop, which flushes the terminal.
		const std::string screen =
		    asTerminalShows(waitingAt(static_cast<int>(typed.size()) + 1), typed);
		ASSERT_EQ(game.outputOfAtLeast(screen.size()), screen);
		stop.stop(game);
		ASSERT_TRUE(game.stops()) << "the game has ended; the screen shows:\n" << game.output();
		game.sendSignal(SIGCONT);
		ASSERT_TRUE(game.waitsForInput()) << "the game did not wait again in the same turn";
		const std::string guess = typed.size() < 2 ? "1" : "4";
		game.type(guess + "\r");
		typed.push_back(stop.echo + guess);
	}
	expectLastScreen(game, asTerminalShows(hitAtThird, typed));
}

TEST(Terminal, EndOfInputKeyPlaysOutTheRemainingTurns)
{
	Game game;
	game.withClock(clockFor(4)).onTerminal().start();
	ASSERT_TRUE(game.waitsForInput());
	game.type("\x04"); // Ctrl-D on an empty line
	expectLastScreen(game, asTerminalShows(threeMisses));
}

} // namespace
} // namespace guess_number_test
