// The games of expected.h, made of their pieces, and the texts derived from them: a game
// waiting at a turn, what a terminal shows, and the pieces in which output is flushed.
#include "expected.h"

#include <stdexcept>

namespace guess_number_test
{
namespace
{

bool endsWith(std::string_view text, std::string_view end)
{
	// The size test comes first, as the subtraction would wrap for a shorter text and make substr
	// throw.
	return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

} // namespace

std::string countLine(int guessesLeft)
{
	return "You have " + std::to_string(guessesLeft) + " left\n";
}

std::string wholeGame(int hitTurn)
{
	std::string game;
	for (int turn = 1; turn <= 3; ++turn) {
		game.append(countLine(4 - turn)).append(prompt);
		// With 0 no turn matches, so all three misses are written before the closing line.
		if (turn == hitTurn)
			return game.append(win).append(over);
		game.append(again);
	}
	return game.append(over);
}

std::string_view waitingAt(int turn)
{
	if (turn < 1 || turn > 3)
		throw std::invalid_argument("no such turn: " + std::to_string(turn));
	std::size_t size = 0;
	for (int missed = 1; missed < turn; ++missed)
		size += countLine(4 - missed).size() + prompt.size() + again.size();
	// A view into threeMisses, valid as long as that string; turn 2 takes 72 bytes for the miss
	// and 60 up to its prompt, 132 in all.
	return std::string_view(threeMisses)
	    .substr(0, size + countLine(4 - turn).size() + prompt.size());
}

bool isWholeGame(std::string_view output)
{
	return endsWith(output, over);
}

std::string asTerminalShows(std::string_view output, const std::vector<std::string>& typed)
{
	std::string screen;
	std::size_t echoed = 0;
	for (const char byte : output) {
		if (byte == '\n')
			screen += '\r';
		screen += byte;
		// Once the guesses run out, later prompts get no echo.
		if (endsWith(screen, prompt) && echoed < typed.size())
			screen += typed[echoed++] + "\r\n";
	}
	return screen;
}

std::vector<std::string> flushesOf(std::string_view output, int promptsBeforeReads)
{
	std::vector<std::string> writes(1);
	int prompts = 0;
	for (const char byte : output) {
		writes.back() += byte;
		// A prompt past the limit stays in one piece with what follows, up to the next line end.
		if (byte == '\n' || (endsWith(writes.back(), prompt) && prompts++ < promptsBeforeReads))
			writes.emplace_back();
	}
	// Drops the piece opened after the last flush, which is empty if the output ends in one.
	writes.pop_back();
	return writes;
}

} // namespace guess_number_test
