// The harness's own tests: its waits, streams, logs and settings, tried on stand-in programs
// of known behaviour (support/program_standin.cpp) rather than on the game. Each fault shows
// either as the program's, a failed test, or as the harness's own, and a guard that is gone
// fails here in seconds.
#include "checked.h"
#include "config.h"
#include "game.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace guess_number_test
{
namespace
{

// An environment variable as this test's process sees it, until the end of the scope.
class Setting
{
  public:
	Setting(const char* name, const std::string& value) : name_(name)
	{
		// Copied before setenv runs, since that call may invalidate the storage getenv points
		// into. An unset variable leaves saved_ empty, which the destructor tells apart from one
		// set to the empty string.
		if (const char* was = std::getenv(name))
			saved_ = was;
		setenv(name, value.c_str(), 1);
	}
	// A copy would restore the same variable a second time, perhaps after a later Setting had
	// changed it.
	Setting(const Setting&) = delete;
	Setting& operator=(const Setting&) = delete;
	Setting(Setting&&) = delete;
	Setting& operator=(Setting&&) = delete;
	~Setting()
	{
		if (saved_)
			setenv(name_, saved_->c_str(), 1);
		else
			unsetenv(name_);
	}

  private:
	// Held as a pointer and not copied, so the name must outlive the object; the callers here pass
	// string literals.
	const char* name_;
	std::optional<std::string> saved_;
};

// A harness that hangs where a guard is gone would otherwise wait for CTest's timeout.
class Harness : public testing::Test
{
  protected:
	// This runs before the test body, so a Setting made there for GUESS_TEST_PATIENCE does not
	// shorten the alarm. The cast drops fractions and the added 1 keeps the argument above zero,
	// since alarm(0) sets no alarm: a patience of 0.2 s gives 1, one of 2.5 s gives 6.
	void SetUp() override
	{
		struct sigaction onAlarm {
		};
		// A signal handler may call only async-signal-safe functions, hence write and _exit in
		// place of streams and exit. The whole test process ends here, with no destructors run.
		onAlarm.sa_handler = [](int) {
			const char said[] = "the harness hung: this test ran past twice its patience\n";
			static_cast<void>(write(2, said, sizeof said - 1));
			_exit(1);
		};
		check(sigaction(SIGALRM, &onAlarm, nullptr), "sigaction");
		alarm(static_cast<unsigned>(2 * patience().count()) + 1);
	}
	// Cancels the pending alarm, which would otherwise go off during a later test.
	void TearDown() override { alarm(0); }
};

Game& standIn(Game& game, const std::vector<std::string>& words)
{
	std::vector<std::string> command{config::standinProgram};
	command.insert(command.end(), words.begin(), words.end());
	return game.insteadOfTheGame(command);
}

// Passes only if the attempt throws a std::runtime_error whose text begins with the harness's own
// prefix and contains the given words. An exception of another type is not caught here and fails
// the test through GoogleTest.
void expectHarnessFault(const std::function<void()>& attempt, const std::string& saying)
{
	try {
		attempt();
		ADD_FAILURE() << "no fault of the harness, where one saying \"" << saying << "\" was due";
	} catch (const std::runtime_error& fault) {
		const std::string what = fault.what();
		EXPECT_EQ(what.rfind("the test harness itself failed, not the game: ", 0), 0U) << what;
		EXPECT_NE(what.find(saying), std::string::npos) << what;
	}
}

TEST_F(Harness, AWaitThatGivesUpFailsSayingThatTheProgramStillRuns)
{
	const Setting quickly("GUESS_TEST_PATIENCE", "0.2");
	Game game;
	standIn(game, {"hang", "Game over!"}).start();
	// The inner expectation takes the exception and the outer one takes the recorded failure, so
	// finish must do both: report a failed test with this text, and throw.
	EXPECT_NONFATAL_FAILURE(EXPECT_THROW(game.finish(), std::runtime_error),
	                        "gave up after 0.2 s (GUESS_TEST_PATIENCE) waiting for the game to "
	                        "end; the game still runs, and its output so far is:\nGame over!\n");
}

TEST_F(Harness, TypingToAProgramThatReadsNothingGivesUp)
{
	const Setting quickly("GUESS_TEST_PATIENCE", "0.2");
	Game game;
	standIn(game, {"hang", ""}).start();
	// 1 MiB, against the 64 KiB that a Linux pipe holds by default, so the typing cannot complete
	// without a reader.
	const std::string moreThanAPipeHolds(1 << 20, '1');
	EXPECT_NONFATAL_FAILURE(EXPECT_THROW(game.type(moreThanAPipeHolds), std::runtime_error),
	                        "waiting for the game to take what was typed; the game still runs");
}

struct Verdict : Named {
	std::vector<std::string> words;
	const char* failure; // what endedNormally says, or "" where it holds
};

using Endings = testing::TestWithParam<Verdict>;

TEST_P(Endings, AreJudgedByStatusAndStandardError)
{
	const Verdict& verdict = GetParam();
	Game game;
	standIn(game, verdict.words).start();
	const testing::AssertionResult normal = endedNormally(game.finish());
	// An empty failure text stands for a normal ending, so the verdict and its message are both
	// checked from the one field.
	EXPECT_EQ(static_cast<bool>(normal), *verdict.failure == '\0');
	EXPECT_STREQ(normal.message(), verdict.failure);
}

INSTANTIATE_TEST_SUITE_P(
    Harness, Endings,
    testing::Values(Verdict{{"ExitsAtOnce"}, {"exit"}, ""},
                    Verdict{{"KilledBySignal"}, {"die"}, "killed by signal 15"},
                    Verdict{{"Complains"},
                            {"complain"},
                            "exit status 3, standard error:\nsomething went wrong\n"}),
    ByName());

// More than any pipe holds: the program ends only if the harness reads as it waits.
TEST_F(Harness, AllThatAProgramWritesIsGathered)
{
	const std::size_t size = std::size_t{8} << 20;
	Game game;
	standIn(game, {"write", std::to_string(size)}).start();
	const Ending ending = game.finish();
	EXPECT_EQ(ending.out.size(), size);
	EXPECT_TRUE(endedNormally(ending));
}

TEST_F(Harness, AProgramThatHasEndedIsTypedToInVain)
{
	Game game;
	standIn(game, {"exit"}).start();
	EXPECT_FALSE(game.waitsForInput());
	// Nobody is left to read this. The call has to return quietly, with neither SIGPIPE nor an
	// exception ending the test.
	game.type("1\n2\n3\n");
	const Ending ending = game.finish();
	EXPECT_EQ(ending.out, "");
	EXPECT_TRUE(endedNormally(ending));
}

// An ordinary open of a FIFO for reading blocks until a writer appears. Here none ever does, yet
// the program must start and cat must meet the end of its input at once.
TEST_F(Harness, AnInputFifoWithNoWriterIsAtItsEnd)
{
	const std::string fifo = temporaryPath("fifo");
	check(mkfifo(fifo.c_str(), 0600), "mkfifo");
	Game game;
	standIn(game, {"cat"}).inputFrom(fifo).start();
	const Ending ending = game.finish();
	EXPECT_EQ(ending.out, "");
	EXPECT_TRUE(endedNormally(ending));
}

TEST_F(Harness, ATraceMissingOrCutShortIsTheHarnessFault)
{
	expectHarnessFault([] { static_cast<void>(Strace::writesIn(temporaryPath("none"))); },
	                   "no log at ");
	const std::string cut = temporaryPath("cut.trace");
	// The first call is whole and the second breaks off inside its string. The unnamed stream
	// closes at the end of the statement, so the file is complete before it is read.
	std::ofstream(cut) << "write(1, \"\\x59\\x6f\", 2) = 2\nwrite(1, \"\\x75";
	expectHarnessFault([&] { static_cast<void>(Strace::writesIn(cut)); }, "cut short");
	const std::string unfinished = temporaryPath("unfinished.trace");
	// The line itself is whole, but the call on it has no result.
	std::ofstream(unfinished) << "write(1, \"\\x59\", 1 <unfinished ...>\n";
	expectHarnessFault([&] { static_cast<void>(Strace::writesIn(unfinished)); }, "cut short");
}

TEST_F(Harness, PatienceIsANumberOfSecondsAboveZero)
{
	// The empty value counts as set and wrong, not as unset; "10s" is refused for what follows its
	// number.
	for (const char* wrong : {"abc", "", "0", "-5", "10s", "nan", "inf"}) {
		const Setting setting("GUESS_TEST_PATIENCE", wrong);
		expectHarnessFault([] { static_cast<void>(patience()); },
		                   std::string("GUESS_TEST_PATIENCE=") + wrong + " is not a number");
	}
	const Setting setting("GUESS_TEST_PATIENCE", "2.5");
	// 2.5 has an exact binary form, so comparing for equality is sound.
	EXPECT_EQ(patience().count(), 2.5);
}

// A directory of the name is passed over, and an empty entry is the current directory.
TEST_F(Harness, FindsOnlyAnExecutableFileOnThePath)
{
	const std::filesystem::path directories = temporaryPath("directories");
	const std::filesystem::path here = temporaryPath("here");
	std::filesystem::create_directories(directories / "probe");
	std::filesystem::create_directories(here);
	std::ofstream(here / "probe") << "#!/bin/sh\n";
	std::filesystem::permissions(here / "probe", std::filesystem::perms::owner_all);
	const std::filesystem::path was = std::filesystem::current_path();
	// The empty PATH entry is resolved against the working directory, which belongs to the whole
	// process and so is put back below.
	std::filesystem::current_path(here);
	{
		const Setting path("PATH", directories.string());
		EXPECT_EQ(findOnPath("probe"), "");
	}
	{
		// Three entries: the one holding a directory called probe, the empty one, and /nowhere.
		// The second supplies the answer, given as a full path.
		const Setting path("PATH", directories.string() + "::/nowhere");
		EXPECT_EQ(findOnPath("probe"), (here / "probe").string());
	}
	std::filesystem::current_path(was);
}

// Run only by the test below, in a run of this suite of its own.
TEST(DISABLED_Planted, FailsWithAFile)
{
	std::ofstream(temporaryPath("evidence")) << "kept\n";
	ADD_FAILURE() << "planted";
}

TEST(DISABLED_Planted, PassesWithAFile)
{
	std::ofstream(temporaryPath("evidence")) << "kept\n";
}

TEST_F(Harness, KeepingFilesKeepsThoseOfAFailedTestAndSaysWhere)
{
	// The path of this very test binary, which is started again below to run one planted test.
	const std::string suite = std::filesystem::read_symlink("/proc/self/exe").string();
	for (const bool failing : {true, false}) {
		SCOPED_TRACE(failing ? "a failed test" : "a test that passed");
		const std::filesystem::path tmp = temporaryPath(failing ? "tmp-failed" : "tmp-passed");
		std::filesystem::create_directory(tmp);
		Game run;
		// The filter picks a single planted test, and the flag lets it run despite its DISABLED_
		// prefix. A TMPDIR of its own means that whatever remains there came from that run.
		run.insteadOfTheGame({suite, "--gtest_also_run_disabled_tests",
		                      std::string("--gtest_filter=DISABLED_Planted.") +
		                          (failing ? "FailsWithAFile" : "PassesWithAFile")})
		    .withEnv({"TMPDIR=" + tmp.string(), "GUESS_TEST_KEEP=yes"})
		    .start();
		const Ending ending = run.finish();
		std::vector<std::filesystem::path> left;
		for (const auto& entry : std::filesystem::directory_iterator(tmp))
			left.push_back(entry.path());
		if (!failing) {
			EXPECT_TRUE(endedNormally(ending));
			EXPECT_EQ(left, std::vector<std::filesystem::path>{});
			continue;
		}
		EXPECT_TRUE(ending.exitedWith(1)) << ending.out;
		// Stops the test here if nothing was kept, since left[0] is used below.
		ASSERT_EQ(left.size(), 1U);
		EXPECT_EQ(ending.err, "GUESS_TEST_KEEP=yes: the failed test's files are kept in " +
		                          left[0].string() + "\n");
		EXPECT_TRUE(std::filesystem::exists(left[0] / "1-evidence"));
	}
}

} // namespace
} // namespace guess_number_test
