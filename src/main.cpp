// guess-number: a number-guessing game, one game per start.
//
// All console traffic goes through std::cout and std::cin as the library sets them up:
// synchronised with C stdio, so each piece goes straight to stdout with no buffer of the
// game's own, and with std::cin tied to std::cout, so the prompt, which has no line end,
// is flushed before a read waits.  std::endl flushes every line.
//
// The game checks the outcome of no read and no write; the streams' own states carry every
// console failure.  A failed read leaves std::cin failed or at its end, and in `guess` 0, a
// clamped limit or an earlier guess, none of which can hit, so the remaining turns are
// misses that follow without waiting.  A failed write leaves std::cout bad, which hands
// nothing more to stdout while the game plays on.
//
// The secret comes from the C library's generator seeded with the clock: a game of chance
// among four numbers needs nothing stronger.

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <limits>

static_assert(std::numeric_limits<int>::digits == 31, "guesses are 32-bit signed integers");

int main()
{
	std::srand(static_cast<unsigned>(std::time(nullptr)));
	const int secret = (std::rand() % 4) + 1;

	int guess = 0;
	int remainingGuesses = 3;
	while (remainingGuesses > 0) {
		std::cout << "You have " << remainingGuesses << " left" << std::endl;
		std::cout << "Guess a number between 1 and 4 (inclusive): ";
		std::cin >> guess;
		if (guess == secret) {
			std::cout << "you win!" << std::endl;
			break;
		}
		std::cout << "Guess again" << std::endl;
		--remainingGuesses;
	}
	std::cout << "Game over!" << std::endl;
	return 0;
}
