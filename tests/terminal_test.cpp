// A game on a pseudo-terminal, typed as a person types: digits and the Enter key, which
// the terminal sends as a carriage return.  The terminal echoes what is typed and turns
// each line end into a carriage return and a line feed; the screen below is all of that.
#include "game.h"

#include <gtest/gtest.h>
#include <string>

namespace guess_test
{
namespace
{

// The screen that the game leaves at its end, which must then be a normal one.
void expectLastScreen(Game& game, const std::string& screen)
{
	EXPECT_EQ(game.outputOfAtLeast(screen.size()), screen);
	const Ending ending = game.finish();
	EXPECT_EQ(ending.out, screen);
	EXPECT_TRUE(endedNormally(ending));
}

TEST(Terminal, ThePromptShowsAndTheEchoStaysOnItsLine)
{
	Game game;
	game.at(clockFor(4)).onTerminal().start();

	const std::string firstTurn = "You have 3 left\r\n"
	                              "Guess a number between 1 and 4 (inclusive): ";
	ASSERT_TRUE(game.waitsForInput());
	EXPECT_EQ(game.outputOfAtLeast(firstTurn.size()), firstTurn);

	game.type("1\r");
	const std::string secondTurn = firstTurn + "1\r\n"
	                                           "Guess again\r\n"
	                                           "You have 2 left\r\n"
	                                           "Guess a number between 1 and 4 (inclusive): ";
	EXPECT_EQ(game.outputOfAtLeast(secondTurn.size()), secondTurn);
	ASSERT_TRUE(game.waitsForInput());

	game.type("4\r");
	const std::string screen = secondTurn + "4\r\n"
	                                        "you win!\r\n"
	                                        "Game over!\r\n";
	expectLastScreen(game, screen);
}

TEST(Terminal, EndOfInputKeyPlaysOutTheRemainingTurns)
{
	Game game;
	game.at(clockFor(4)).onTerminal().start();
	ASSERT_TRUE(game.waitsForInput());
	game.type("\x04"); // Ctrl-D on an empty line

	const std::string screen = "You have 3 left\r\n"
	                           "Guess a number between 1 and 4 (inclusive): Guess again\r\n"
	                           "You have 2 left\r\n"
	                           "Guess a number between 1 and 4 (inclusive): Guess again\r\n"
	                           "You have 1 left\r\n"
	                           "Guess a number between 1 and 4 (inclusive): Guess again\r\n"
	                           "Game over!\r\n";
	expectLastScreen(game, screen);
}

} // namespace
} // namespace guess_test
