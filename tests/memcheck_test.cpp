// Whole games under valgrind's memcheck: any memory error or leak fails them, also those
// that leave the output as it should be.
#include "game.h"

#include <gtest/gtest.h>
#include <string>

namespace guess_number_test
{
namespace
{

struct Checked : Named {
	const char* input;
	int secret;
	std::string_view output;
	// Called before the game starts; a plain function pointer, so the lambdas given for it can
	// capture nothing.
	void (*setStreams)(Game&);
};

void asItIs(Game& /*game*/) {}

using UnderMemcheck = testing::TestWithParam<Checked>;

TEST_P(UnderMemcheck, FindsNoErrorAndNoLeak)
{
	GUESS_SKIP_WHERE(memcheck.unavailable());
	const Checked& c = GetParam();
	Game game;
	c.setStreams(game);
	game.withClock(clockFor(c.secret)).underMemcheck().start();
	// Typed all at once: the blanks in "1 2 3" part the guesses as well as line ends would.
	game.type(c.input);
	const Ending ending = game.finish();
	EXPECT_TRUE(endedNormally(ending));
	EXPECT_EQ(ending.out, c.output);
}

// A number too large is clamped to 2147483647 and fails the read, so the remaining turns miss as
// well. In "Smallest", -2147483648 still fits an int, and 0x1 is not taken as hexadecimal 1, which
// would hit the secret. Where output is rejected or closed, nothing is gathered, yet the game must
// still end normally.
INSTANTIATE_TEST_SUITE_P(
    Game, UnderMemcheck,
    testing::Values(
        Checked{{"HitAtThird"}, "1 2 3\n", 3, hitAtThird, asItIs},
        Checked{{"InputAtItsEnd"}, "", 1, threeMisses, asItIs},
        Checked{{"NotANumber"}, "abc\n", 2, threeMisses, asItIs},
        Checked{{"NumberTooLarge"}, "99999999999999999999\n", 4, threeMisses, asItIs},
        Checked{{"SignAlone"}, "+\n", 1, threeMisses, asItIs},
        Checked{{"Smallest"}, "-2147483648 0x1\n", 1, threeMisses, asItIs},
        Checked{{"OutputRejected"}, "1\n2\n3\n", 4, "", [](Game& g) { g.outputTo("/dev/full"); }},
        Checked{{"StreamsClosed"}, "", 4, "", [](Game& g) { g.inputClosed().outputClosed(); }}),
    ByName());

} // namespace
} // namespace guess_number_test
