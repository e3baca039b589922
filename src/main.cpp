// guess - guess a number from 1 to 4 in three tries.
//
// One start plays one game.  The secret is drawn from the C library's
// generator, seeded with the clock, so two games started in the same second
// draw the same number.  Each turn shows how many guesses are left, prompts,
// reads one decimal integer and answers "you win!" or "Guess again"; a hit or
// the third miss ends the game with "Game over!".  There is no hint beyond hit
// or miss, and a number outside 1 to 4 is a miss like any other.
//
// All console traffic goes through std::cout and std::cin as they are set up
// before main: synchronised with C stdio, so every piece goes straight to
// stdout with no buffer of ours in between, and with std::cin tied to
// std::cout, so a prompt without a line end is flushed before the game waits.
// The streams' own error states carry every console failure, and the game
// deliberately looks at neither:
//
//  - A failed write or flush puts std::cout in a bad state, after which
//    nothing more is handed to stdout; the game plays on to its end.
//  - A read that finds no number, a number beyond the int range (clamped to
//    the nearest limit), or the end of the input, leaves std::cin failed or
//    at its end.  Every later read then fails at once, without waiting and
//    without touching `guess`.  No value a failed read leaves behind can equal
//    the secret, so the remaining turns are misses that follow immediately.
//  - A pipe reader that has gone raises SIGPIPE; its disposition is whatever
//    the caller gave us.
//
// The exit status is 0 whenever the game reaches its end, whatever happened on
// the console.  Nothing is ever written to standard error, no locale is set,
// and arguments, environment and files are not consulted.

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <limits>

static_assert(std::numeric_limits<int>::digits == 31,
              "the game's numbers are 32-bit signed integers");

int main()
{
	// The C library's generator seeded from the clock is the design, not an oversight: a
	// guessing game needs no strong randomness, and games started in the same second are
	// meant to draw alike.  The seed is the clock's low 32 bits.
	std::srand(static_cast<unsigned>(std::time(nullptr))); // NOLINT(cert-msc32-c,cert-msc51-cpp)
	const int secret = std::rand() % 4 + 1;                // NOLINT(cert-msc30-c,cert-msc50-cpp)

	int guess = 0;
	int remainingGuesses = 3;
	while (remainingGuesses > 0) {
		std::cout << "You have " << remainingGuesses << " left" << std::endl;
		std::cout << "Guess a number between 1 and 4 (inclusive): ";
		std::cin >> guess; // the outcome is carried by guess alone, on purpose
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
