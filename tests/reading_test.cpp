// How typed bytes become guesses, seen through the game: each case types its bytes into an
// open standard input (or closes it after them, where the case says so) and looks at which
// turn hits, and whether the game then waits for more or has played its remaining turns.
// A read that fails makes every later read fail at once, so three misses after a single
// line show that the first read failed or left a byte that the next one fails on.
#include "game.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace guess_number_test
{
namespace
{

enum class Then { StaysOpen, Closes };

struct Case : Named {
	std::string typed;
	Then input;
	int secret;
	std::string_view output; // all of it if the game has ended, else up to the prompt it waits at
};

std::vector<Case> cases()
{
	const auto open = Then::StaysOpen;
	const auto closes = Then::Closes;
	std::vector<Case> table = {
	    // A number and what ends it.
	    {{"WholeNumber"}, "42\n", open, 2, waitingAt(2)},
	    {{"BlanksAroundANumber"}, "  42  \n", open, 2, waitingAt(2)},
	    {{"EmptyLineBeforeANumber"}, "\n3\n", open, 3, hitAtFirst},
	    {{"PlusSign"}, "+3\n", open, 3, hitAtFirst},
	    {{"MinusSign"}, "-3\n", open, 3, waitingAt(2)},
	    {{"LeadingZeros"}, "003\n", open, 3, hitAtFirst},
	    {{"NoHexadecimal"}, "0x3\n", open, 3, threeMisses},
	    {{"NoFraction"}, "3.7\n", open, 4, threeMisses},
	    {{"LettersStayForTheNextRead"}, "1abc\n", open, 2, threeMisses},
	    {{"NumberBeforeLetters"}, "1abc\n", open, 1, hitAtFirst},
	    {{"NoDigitGrouping"}, "1,000\n", open, 1, hitAtFirst},
	    {{"TwoNumbersOnALine"}, "1 2\n", open, 2, hitAtSecond},
	    {{"CarriageReturnIsWhiteSpace"}, "1\r\n2\n", open, 2, hitAtSecond},
	    {{"AllSixWhiteSpaceBytes"}, " \t\n\v\f\r3\n", open, 3, hitAtFirst},
	    {{"DigitsWaitForTheByteAfterThem"}, "3", open, 3, waitingAt(1)},
	    {{"AHitEndsTheGameMidLine"}, "3 4", open, 3, hitAtFirst},
	    // No number.
	    {{"Letters"}, "abc\n", open, 1, threeMisses},
	    {{"PlusSignAlone"}, "+\n3\n", open, 3, threeMisses},
	    {{"MinusSignAlone"}, "-\n3\n", open, 3, threeMisses},
	    {{"BlankAfterTheSign"}, "- 3\n", open, 3, threeMisses},
	    {{"TwoSigns"}, "+-3\n", open, 3, threeMisses},
	    // The 32-bit limits.
	    {{"Largest"}, "2147483647\n", open, 1, waitingAt(2)},
	    {{"AboveLargest"}, "2147483648\n", open, 1, threeMisses},
	    {{"Smallest"}, "-2147483648\n", open, 1, waitingAt(2)},
	    {{"BelowSmallest"}, "-2147483649\n", open, 1, threeMisses},
	    {{"NoWrapAt32Bits"}, "4294967299\n", open, 3, threeMisses},
	    {{"NoWrapAt64Bits"}, "18446744073709551619\n", open, 3, threeMisses},
	    {{"MinusTwentyNines"}, "-" + std::string(20, '9') + "\n", open, 1, threeMisses},
	    // The end of the input, at each point of a read.
	    {{"EndAtOnce"}, "", closes, 1, threeMisses},
	    {{"EndAfterBlanks"}, "   ", closes, 1, threeMisses},
	    {{"EndAfterTheSign"}, "+", closes, 1, threeMisses},
	    {{"EndAfterAHit"}, "3", closes, 3, hitAtFirst},
	    {{"EndAfterAMiss"}, "1", closes, 3, threeMisses},
	    {{"EndAfterANumberTooLarge"}, "2147483648", closes, 1, threeMisses},
	};
	// Bytes that only look like white space, or are no text at all, are not passed over.
	for (const int byte : {0x00, 0x1C, 0x1D, 0x1E, 0x1F, 0x7F, 0x80, 0x85, 0xA0, 0xFF}) {
		char name[32];
		static_cast<void>(std::snprintf(name, sizeof name, "Byte%02XIsNoWhiteSpace", byte));
		table.push_back(
		    {{name}, std::string(1, static_cast<char>(byte)) + "3\n", open, 3, threeMisses});
	}
	return table;
}

using Reading = testing::TestWithParam<Case>;

TEST_P(Reading, ShowsThroughTheGame)
{
	const Case& c = GetParam();
	Game game;
	game.withClock(clockFor(c.secret)).start();
	game.type(c.typed);
	if (c.input == Then::Closes)
		game.closeInput();

	if (game.waitsForInput()) {
		EXPECT_EQ(game.output(), c.output);
		EXPECT_FALSE(isWholeGame(c.output)) << "the game waits for more input";
	} else {
		const Ending ending = game.finish();
		EXPECT_EQ(ending.out, c.output);
		EXPECT_TRUE(endedNormally(ending));
	}
}

INSTANTIATE_TEST_SUITE_P(Typed, Reading, testing::ValuesIn(cases()), ByName());

// The game takes nothing of its input beyond what its reads consume: a file that it was
// given stands just past the last byte a read took, for whoever reads it next.
TEST(InputFile, TakesNoMoreThanTheReadsConsume)
{
	struct Row {
		const char* input;
		std::int64_t position;
	};
	for (const Row& row : {Row{"1 3 4 2\n", 3},       // just past the winning number
	                       Row{"1 x 3\n", 2},         // the x that failed the second read stays
	                       Row{"1\n2\n4\n3\n", 5}}) { // and the line end after a third miss
		SCOPED_TRACE(testing::PrintToString(row.input));
		const std::string path = temporaryPath("input");
		std::ofstream(path, std::ios::binary) << row.input << std::string(10000, '\n');
		Game game;
		game.withClock(clockFor(3)).inputFrom(path).start();
		EXPECT_TRUE(endedNormally(game.finish()));
		EXPECT_EQ(game.inputPosition(), row.position);
	}
}

} // namespace
} // namespace guess_number_test
