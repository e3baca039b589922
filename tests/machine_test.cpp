// The machine itself, where the build asks for every tool of the suite: a missing one
// would only skip the tests that need it, so here it fails the run, saying what to install.
#include "config.h"
#include "machine.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace guess_number_test
{
namespace
{

TEST(Machine, HasEveryToolOfTheSuite)
{
	if (!config::requireEveryTool)
		GTEST_SKIP() << "this build lets a missing tool skip the tests that need it";
	const std::vector<std::string> missing = missingTools();
	EXPECT_TRUE(missing.empty())
	    << "the suite needs, and this machine lacks, each with the Debian package to install: "
	    << testing::PrintToString(missing);
}

} // namespace
} // namespace guess_number_test
