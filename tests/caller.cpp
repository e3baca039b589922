// A program of known behaviour for the tests of the suite's clock library: it calls the C
// library's time(), srand() and rand() as its arguments name them, in their order, as a game
// might, and nothing else.

#include <cstdlib>
#include <ctime>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
	// NOLINTNEXTLINE(*-pointer-arithmetic): argv's words, as main is given them
	const std::vector<std::string_view> calls(argv + 1, argv + argc);
	for (const auto call : calls) {
		if (call == "time")
			(void)std::time(nullptr);
		else if (call == "srand")
			std::srand(1);
		else if (call == "rand")
			(void)std::rand();
		else
			return 2;
	}
	return 0;
}
