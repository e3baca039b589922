// The harness's Game: setting a game up, starting it in its wrapper, playing it while
// watching when it waits for input, and gathering how it ended.
#include "game.h"

#include "config.h"

#include "checked.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace guess_number_test
{
namespace
{

// The suite writes to games that may have ended; that must show as EPIPE, not kill the suite.
const bool sigpipeIgnored = [] {
	static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
	return true;
}();

struct TemporaryDirectory {
	std::filesystem::path path;
	TemporaryDirectory()
	{
		std::string pattern = std::filesystem::canonical(std::filesystem::temp_directory_path()) /
		                      "guess-number-tests-XXXXXX";
		if (mkdtemp(pattern.data()) == nullptr)
			fail("mkdtemp");
		path = pattern;
	}
	TemporaryDirectory(const TemporaryDirectory&) = delete;
	TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
	TemporaryDirectory(TemporaryDirectory&&) = delete;
	TemporaryDirectory& operator=(TemporaryDirectory&&) = delete;
	// GUESS_TEST_KEEP=yes keeps the files of a test that failed, such as the traces it read.
	~TemporaryDirectory()
	{
		const char* keep = std::getenv("GUESS_TEST_KEEP");
		if (keep != nullptr && std::string_view(keep) == "yes" &&
		    testing::UnitTest::GetInstance()->Failed()) {
			std::cerr << "GUESS_TEST_KEEP=yes: the failed test's files are kept in "
			          << path.string() << "\n";
			return;
		}
		std::error_code ignored;
		std::filesystem::remove_all(path, ignored);
	}
};

} // namespace

std::string temporaryPath(std::string_view name)
{
	static const TemporaryDirectory directory;
	static int serial = 0;
	return (directory.path / (std::to_string(++serial) + "-" + std::string(name))).string();
}

std::ostream& operator<<(std::ostream& os, const Named& row)
{
	return os << row.name;
}

std::int64_t clockFor(int secret)
{
	// The game seeds the C library's generator with the low 32 bits of the clock and
	// draws once; the same seed gives the same draw in this process.
	for (std::int64_t clock = 1'800'000'000;; ++clock) {
		std::srand(static_cast<unsigned>(clock));
		if (secretDrawnFrom(std::rand()) == secret)
			return clock;
	}
}

bool Ending::exitedWith(int code) const
{
	return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

bool Ending::killedBy(int signal) const
{
	return WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

testing::AssertionResult endedNormally(const Ending& ending)
{
	if (ending.exitedWith(0) && ending.err.empty())
		return testing::AssertionSuccess();
	auto failure = testing::AssertionFailure();
	if (WIFEXITED(ending.status))
		failure << "exit status " << WEXITSTATUS(ending.status);
	else if (WIFSIGNALED(ending.status))
		failure << "killed by signal " << WTERMSIG(ending.status);
	if (!ending.err.empty())
		failure << ", standard error:\n" << ending.err;
	return failure;
}

Game::~Game()
{
	try {
		if (process_ && game_ > 0 && game_ != process_->pid() && !process_->hasEnded())
			kill(game_, SIGKILL);
	} catch (const std::exception&) {
		kill(game_, SIGKILL); // the process is not ours to reap any more, but may still run
	}
}

Game& Game::withEnv(const std::vector<std::string>& assignments)
{
	env_.insert(env_.end(), assignments.begin(), assignments.end());
	return *this;
}

// The words that start the game in its wrapper, and the environment they start with: the
// test's own, less any stand-in settings of an earlier game, with this game's added. The
// stand-in is loaded only where a clock or a log of its calls is asked for, and under
// strace for the game alone.
Game::Launch Game::launch() const
{
	Launch launch;
	const auto nameOf = [](std::string_view assignment) {
		return assignment.substr(0, assignment.find('='));
	};
	const auto setHere = [&](std::string_view name) {
		return std::any_of(env_.begin(), env_.end(),
		                   [&](const std::string& mine) { return nameOf(mine) == name; });
	};
	for (char** e = environ; *e != nullptr; ++e) {
		const std::string_view name = nameOf(*e);
		if (name != "LD_PRELOAD" && name != standin::clockVariable &&
		    name != standin::logVariable && !setHere(name))
			launch.environment.emplace_back(*e);
	}
	launch.environment.insert(launch.environment.end(), env_.begin(), env_.end());

	std::vector<std::string> standin;
	if (clock_)
		standin.push_back(std::string(standin::clockVariable) + "=" + std::to_string(*clock_));
	if (!callLog_.empty())
		standin.push_back(std::string(standin::logVariable) + "=" + callLog_);
	if (!standin.empty())
		standin.push_back(std::string("LD_PRELOAD=") + config::standinLibrary);

	if (wrapper_ == Wrapper::Strace) {
		launch.words = strace.words(trace_, standin);
	} else {
		if (wrapper_ == Wrapper::Memcheck)
			launch.words = memcheck.words();
		launch.environment.insert(launch.environment.end(), standin.begin(), standin.end());
	}
	if (!otherProgram_.empty()) {
		launch.words.insert(launch.words.end(), otherProgram_.begin(), otherProgram_.end());
		return launch;
	}
	const std::vector<std::string>& runner = qemu.words();
	launch.words.insert(launch.words.end(), runner.begin(), runner.end());
	launch.words.emplace_back(config::game);
	launch.words.insert(launch.words.end(), args_.begin(), args_.end());
	return launch;
}

void Game::start()
{
	Launch launch = this->launch();
	process_ = std::make_unique<Process>(std::move(launch.words), std::move(launch.environment),
	                                     streams_, ignoreSigpipe_);
}

void Game::type(std::string_view bytes, Where where)
{
	await(
	    "the game to take what was typed", where,
	    [&] {
		    output(); // a game that waits to write takes nothing
		    return process_->writeSome(bytes);
	    },
	    process_->inputPipeToPoll(), POLLOUT);
}

void Game::sendSignal(int signal)
{
	check(kill(gamePid(), signal), "kill");
}

long Game::peakMemoryKiB()
{
	return proc::peakMemoryKiB(gamePid());
}

pid_t Game::gamePid()
{
	if (game_ <= 0) {
		const pid_t program = process_->program();
		game_ = wrapper_ == Wrapper::Strace && program > 0 ? strace.gameAmong(program) : program;
	}
	return game_;
}

template <typename Condition>
void Game::await(const char* what, Where where, Condition done, int fd, short events)
{
	if (fd < 0) {
		fd = process_->outputToPoll();
		events = POLLIN;
	}
	if (awaitUntil(done, fd, events))
		return;
	output();
	std::ostringstream seconds; // as given, where the failure's own stream shows every digit
	seconds << patience().count();
	ADD_FAILURE_AT(where.file, where.line)
	    << "gave up after " << seconds.str() << " s (GUESS_TEST_PATIENCE) waiting for " << what
	    << "; the game " << (process_->hasEnded() ? "has ended" : "still runs")
	    << ", and its output so far is:\n"
	    << out_;
	throw std::runtime_error(std::string("gave up waiting for ") + what +
	                         "; see the failure above");
}

template <typename InState>
bool Game::awaitState(const char* what, Where where, InState inState)
{
	bool reached = false;
	await(what, where, [&] {
		output(); // keep the pipe from filling up
		if (process_->hasEnded())
			return true;
		const pid_t game = gamePid();
		reached = game > 0 && inState(game);
		return reached;
	});
	return reached;
}

bool Game::waitsForInput(Where where)
{
	return awaitState("the game to wait for input or end", where, [this](pid_t game) {
		return unreadInput() == 0 && proc::sleepsReadingStandardInput(game);
	});
}

bool Game::stops(Where where)
{
	return awaitState("the game to stop or end", where, proc::isStopped);
}

Ending Game::playTurnByTurn(const std::vector<std::string>& guesses, Where where)
{
	for (const std::string& guess : guesses) {
		if (!waitsForInput(where))
			ADD_FAILURE_AT(where.file, where.line) << "the game ended before the guess " << guess;
		type(guess, where);
	}
	if (waitsForInput(where))
		ADD_FAILURE_AT(where.file, where.line)
		    << "the game waits for more than " << guesses.size() << " guesses";
	return finish(where);
}

std::string Game::output()
{
	process_->readOutput(out_);
	return out_;
}

// Once the game has ended, all it wrote is on its way to us; a terminal may still be
// passing it on, until it shows its end once no process holds it.
bool Game::endedWithAllOutput()
{
	if (!process_->hasEnded())
		return false;
	process_->releaseTerminal();
	return process_->readOutput(out_);
}

std::string Game::outputOfAtLeast(std::size_t size, Where where)
{
	await("more output", where, [&] { return output().size() >= size || endedWithAllOutput(); });
	return out_;
}

Ending Game::finish(Where where)
{
	closeInput();
	await("the game to end", where, [&] {
		output(); // keep the pipe from filling up
		return endedWithAllOutput();
	});
	std::string err = process_->errors();
	if (qemu.runsTheGame())
		err = Qemu::withoutOwnWords(err);
	if (wrapper_ == Wrapper::Memcheck)
		err = Memcheck::withoutOwnWords(err);
	return {out_, err, process_->status()};
}

Ending play(std::string_view input, std::int64_t clock, Where where)
{
	Game game;
	game.withClock(clock).start();
	game.type(input, where);
	return game.finish(where);
}

} // namespace guess_number_test
