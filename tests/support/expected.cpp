// The texts derived from the whole games of expected.h: a game waiting at a turn, what a
// terminal shows, and the pieces in which output is flushed.
#include "expected.h"

#include <stdexcept>

namespace guess_number_test
{
namespace
{

// The prompt, where the second lines of a won game and a lost one part, and the last line.
const std::string_view prompt = [] {
	const std::string_view won = hitAtFirst.substr(hitAtFirst.find('\n') + 1);
	const std::string_view lost = threeMisses.substr(threeMisses.find('\n') + 1);
	std::size_t same = 0;
	while (won[same] == lost[same])
		++same;
	return won.substr(0, same);
}();
const std::string_view lastLine =
    threeMisses.substr(threeMisses.rfind('\n', threeMisses.size() - 2) + 1);

bool endsWith(std::string_view text, std::string_view end)
{
	return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

} // namespace

std::string_view waitingAt(int turn)
{
	std::size_t end = 0;
	for (int seen = 0; seen < turn; ++seen) {
		end = threeMisses.find(prompt, end);
		if (end == std::string_view::npos)
			throw std::invalid_argument("no such turn: " + std::to_string(turn));
		end += prompt.size();
	}
	return threeMisses.substr(0, end);
}

bool isWholeGame(std::string_view output)
{
	return endsWith(output, lastLine);
}

std::string asTerminalShows(std::string_view output, const std::vector<std::string>& typed)
{
	std::string screen;
	std::size_t echoed = 0;
	for (const char byte : output) {
		if (byte == '\n')
			screen += '\r';
		screen += byte;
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
		if (byte == '\n' || (endsWith(writes.back(), prompt) && prompts++ < promptsBeforeReads))
			writes.emplace_back();
	}
	writes.pop_back();
	return writes;
}

} // namespace guess_number_test
