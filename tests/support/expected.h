// What the game writes, each text written out once: the whole games as a player sees them
// on a pipe, from which every other expected text is cut; and the rule by which it draws
// its secret.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace guess_number_test
{

inline constexpr std::string_view hitAtFirst = // 80 bytes
    "You have 3 left\n"
    "Guess a number between 1 and 4 (inclusive): you win!\n"
    "Game over!\n";

inline constexpr std::string_view hitAtSecond = // 152 bytes
    "You have 3 left\n"
    "Guess a number between 1 and 4 (inclusive): Guess again\n"
    "You have 2 left\n"
    "Guess a number between 1 and 4 (inclusive): you win!\n"
    "Game over!\n";

inline constexpr std::string_view hitAtThird = // 224 bytes
    "You have 3 left\n"
    "Guess a number between 1 and 4 (inclusive): Guess again\n"
    "You have 2 left\n"
    "Guess a number between 1 and 4 (inclusive): Guess again\n"
    "You have 1 left\n"
    "Guess a number between 1 and 4 (inclusive): you win!\n"
    "Game over!\n";

// 227 bytes; also what every failed read leads to.
inline constexpr std::string_view threeMisses =
    "You have 3 left\n"
    "Guess a number between 1 and 4 (inclusive): Guess again\n"
    "You have 2 left\n"
    "Guess a number between 1 and 4 (inclusive): Guess again\n"
    "You have 1 left\n"
    "Guess a number between 1 and 4 (inclusive): Guess again\n"
    "Game over!\n";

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
