// A game on a pseudo-terminal, typed as a person types: digits and the Enter key, which
// the terminal sends as a carriage return.  The terminal echoes what is typed and turns
// each line end into a carriage return and a line feed; the screen below is all of that.
#include "game.h"

#include <gtest/gtest.h>
#include <string>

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
