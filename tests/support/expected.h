// What the game writes, each text once: the pieces of its output, the whole games as a
// player sees them on a pipe, made of those pieces, and the rule by which it draws its
// secret.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace guess_number_test
{

// The line that opens each turn, such as "You have 3 left\n".
std::string countLine(int guessesLeft);
inline constexpr std::string_view prompt = "Guess a number between 1 and 4 (inclusive): ";
inline constexpr std::string_view win = "you win!\n";
inline constexpr std::string_view again = "Guess again\n";
inline constexpr std::string_view over = "Game over!\n";

// A whole game hit at the turn `hitTurn` (1 to 3), or 0 for three misses:
//     You have 3 left
//     Guess a number between 1 and 4 (inclusive): Guess again
//     You have 2 left
//     Guess a number between 1 and 4 (inclusive): you win!
//     Game over!
std::string wholeGame(int hitTurn);
inline const std::string hitAtFirst = wholeGame(1);  // 80 bytes
inline const std::string hitAtSecond = wholeGame(2); // 152 bytes
inline const std::string hitAtThird = wholeGame(3);  // 224 bytes
inline const std::string threeMisses = wholeGame(0); // 227 bytes; also what a failed read leads to

// The secret that the game makes of the one value it draws from the C library's rand().
constexpr int secretDrawnFrom(long drawn)
{
	return static_cast<int>(drawn % 4) + 1;
}

// What the game has written when it waits for the guess of `turn` (1 to 3), every earlier
// guess having missed: the games above up to that turn's prompt.
std::string_view waitingAt(int turn);

// Whether `output` is that of a game that has come to its end.
bool isWholeGame(std::string_view output);

// How a terminal shows `output`: what was typed at each prompt echoed after it, and every
// line end as a carriage return and a line feed.
std::string asTerminalShows(std::string_view output, const std::vector<std::string>& typed = {});

// The writes of `output` on a pipe, one per flush: one after every line end, and one after
// each of the first `promptsBeforeReads` prompts, which the game flushes before it reads.
std::vector<std::string> flushesOf(std::string_view output, int promptsBeforeReads);

} // namespace guess_number_test
