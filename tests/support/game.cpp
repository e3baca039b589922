// The harness's Game: setting a game up, playing it while watching when it waits for
// input, and gathering how it ended. Starting its process is in launch.cpp.
#include "game.h"

#include "config.h"

#include "system.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <regex>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace guess_number_test
{
namespace
{

using Clock = std::chrono::steady_clock;

// The game's own run takes milliseconds; the limit is for a hung game to fail in, and
// GUESS_TEST_PATIENCE stretches it for valgrind, emulators and loaded machines.
std::chrono::duration<double> patience()
{
	const char* seconds = std::getenv("GUESS_TEST_PATIENCE");
	return std::chrono::duration<double>(seconds != nullptr ? std::strtod(seconds, nullptr) : 10.0);
}

// The suite writes to games that may have ended; that must show as EPIPE, not kill the suite.
const bool sigpipeIgnored = [] {
	static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
	return true;
}();

// True when the process sleeps in a read of its standard input.  A traced process that
// its tracer holds at the end of a read shows the same system call, but not as sleeping.
// The numbers are those of the process the kernel runs: the suite's own, which a native
// game shares, and an emulator's, which is a host program too.
bool readingStandardInput(pid_t pid)
{
	const std::string proc = "/proc/" + std::to_string(pid);
	std::ifstream syscall(proc + "/syscall");
	long number = -1;
	std::string firstArgument;
	if (!(syscall >> number >> firstArgument))
		return false; // "running", or gone
	if (number != SYS_read || firstArgument != "0x0")
		return false;
	std::ifstream statFile(proc + "/stat");
	const std::string stat{std::istreambuf_iterator<char>(statFile), {}};
	const std::size_t afterName = stat.rfind(") ");
	return afterName != std::string::npos && stat.compare(afterName + 2, 1, "S") == 0;
}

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
	~TemporaryDirectory()
	{
		std::error_code ignored;
		std::filesystem::remove_all(path, ignored);
	}
};

// What a wrapper or emulator writes to standard error on its own account: qemu-user
// reports a guest's death by a core-dumping signal, and valgrind's launcher, a host program,
// cannot load the clock library of a game of another word size, which its tool does load.
std::string withoutToolsOwnWords(const std::string& err)
{
	static const std::regex ownWords(
	    "qemu: uncaught target signal [^\n]*\n|ERROR: ld\\.so: object '[^']*' from LD_PRELOAD "
	    "cannot be preloaded \\(wrong ELF class: ELFCLASS(32|64)\\): ignored\\.\n");
	return std::regex_replace(err, ownWords, "");
}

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
		if (std::rand() % 4 + 1 == secret)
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
	if (pid_ > 0 && !ended_) {
		if (watched_ > 0 && watched_ != pid_)
			kill(watched_, SIGKILL);
		kill(pid_, SIGKILL);
		waitpid(pid_, nullptr, 0);
	}
	for (int* fd : {&input_, &inputFile_, &output_, &errors_, &terminal_})
		closeFd(*fd);
}

Game& Game::at(std::int64_t clock)
{
	clock_ = clock;
	return *this;
}

Game& Game::withArgs(std::vector<std::string> args)
{
	args_ = std::move(args);
	return *this;
}

Game& Game::withEnv(std::vector<std::string> assignments)
{
	env_.insert(env_.end(), assignments.begin(), assignments.end());
	return *this;
}

Game& Game::logPlatformCalls(std::string path)
{
	callLog_ = std::move(path);
	return *this;
}

Game& Game::typedAhead(std::string bytes)
{
	typedAhead_ = std::move(bytes);
	return *this;
}

Game& Game::inputFrom(std::string path)
{
	source_ = Source::Path;
	inputPath_ = std::move(path);
	return *this;
}

Game& Game::inputClosed()
{
	source_ = Source::Closed;
	return *this;
}

Game& Game::outputTo(std::string path)
{
	sink_ = Sink::Path;
	outputPath_ = std::move(path);
	return *this;
}

Game& Game::outputClosed()
{
	sink_ = Sink::Closed;
	return *this;
}

Game& Game::outputToGoneReader()
{
	sink_ = Sink::GoneReader;
	return *this;
}

Game& Game::ignoringSigpipe()
{
	ignoreSigpipe_ = true;
	return *this;
}

Game& Game::onTerminal()
{
	source_ = Source::Terminal;
	sink_ = Sink::Terminal;
	return *this;
}

Game& Game::tracingWrites(std::string logPath, std::vector<std::string> straceOptions)
{
	wrapper_ = Wrapper::Strace;
	traceLog_ = std::move(logPath);
	tracedCalls_ = "write";
	straceOptions_ = std::move(straceOptions);
	return *this;
}

Game& Game::tracingOpens(std::string logPath)
{
	wrapper_ = Wrapper::Strace;
	traceLog_ = std::move(logPath);
	tracedCalls_ = "open,openat,openat2,creat";
	straceOptions_.clear();
	return *this;
}

Game& Game::underMemcheck()
{
	wrapper_ = Wrapper::Memcheck;
	return *this;
}

void Game::type(std::string_view bytes) const
{
	while (!bytes.empty()) {
		const ssize_t written = write(input_, bytes.data(), bytes.size());
		if (written < 0 && errno == EINTR)
			continue;
		if (written < 0)
			fail("typing to the game");
		bytes.remove_prefix(static_cast<std::size_t>(written));
	}
}

void Game::closeInput()
{
	if (source_ == Source::Pipe)
		closeFd(input_);
}

void Game::sendSignal(int signal)
{
	check(kill(watchedPid(), signal), "kill");
}

bool Game::hasEnded()
{
	if (!ended_ && waitpid(pid_, &status_, WNOHANG) == pid_)
		ended_ = true;
	return ended_;
}

int Game::unreadInput()
{
	int unread = 0;
	if (source_ == Source::Pipe && input_ >= 0)
		check(ioctl(input_, FIONREAD, &unread), "FIONREAD");
	if (source_ == Source::Terminal && terminal_ >= 0)
		check(ioctl(terminal_, FIONREAD, &unread), "FIONREAD");
	return unread;
}

std::int64_t Game::inputPosition() const
{
	const off_t position = lseek(inputFile_, 0, SEEK_CUR);
	if (position < 0)
		fail("lseek");
	return position;
}

long Game::peakMemoryKiB()
{
	std::ifstream status("/proc/" + std::to_string(watchedPid()) + "/status");
	for (std::string field; status >> field;) {
		long kiB = 0;
		if (field == "VmHWM:" && status >> kiB)
			return kiB;
	}
	throw std::runtime_error("no VmHWM for the game: has it ended?");
}

pid_t Game::watchedPid()
{
	if (watched_ > 0)
		return watched_;
	if (wrapper_ != Wrapper::Strace)
		return watched_ = pid_;
	// Under strace the game is the child that runs the game's program, or its emulator;
	// strace may start other children of its own first.
	const std::vector<std::string> runner = emulator();
	std::error_code error;
	const auto program =
	    std::filesystem::canonical(runner.empty() ? config::game : runner[0], error);
	const std::string proc = "/proc/" + std::to_string(pid_);
	std::ifstream children(proc + "/task/" + std::to_string(pid_) + "/children");
	for (pid_t child = 0; children >> child;) {
		const auto exe = "/proc/" + std::to_string(child) + "/exe";
		if (std::filesystem::read_symlink(exe, error) == program)
			watched_ = child;
	}
	return watched_;
}

template <typename Condition>
void Game::await(const char* what, Where where, Condition done)
{
	const auto deadline = Clock::now() + patience();
	while (!done()) {
		if (Clock::now() > deadline) {
			output();
			ADD_FAILURE_AT(where.file, where.line)
			    << "gave up after " << patience().count() << " s (GUESS_TEST_PATIENCE) waiting for "
			    << what << "; the game " << (hasEnded() ? "has ended" : "still runs")
			    << ", and its output so far is:\n"
			    << out_;
			throw std::runtime_error(std::string("gave up waiting for ") + what +
			                         "; see the failure above");
		}
		pollfd ready{output_, POLLIN, 0};
		poll(&ready, output_ >= 0 ? 1 : 0, 1); // output, or a moment to look again
	}
}

bool Game::waitsForInput(Where where)
{
	bool waiting = false;
	await("the game to wait for input or end", where, [&] {
		output(); // keep the pipe from filling up
		if (hasEnded())
			return true;
		const pid_t game = watchedPid();
		waiting = unreadInput() == 0 && game > 0 && readingStandardInput(game);
		return waiting;
	});
	return waiting;
}

Ending Game::playTurnByTurn(const std::vector<std::string>& guesses, Where where)
{
	for (const std::string& guess : guesses) {
		if (!waitsForInput(where))
			ADD_FAILURE_AT(where.file, where.line) << "the game ended before the guess " << guess;
		type(guess);
	}
	if (waitsForInput(where))
		ADD_FAILURE_AT(where.file, where.line)
		    << "the game waits for more than " << guesses.size() << " guesses";
	return finish(where);
}

// Reads what the output holds now; true when it is at its end, with no writer left.
bool Game::drainOutput()
{
	char buffer[65536];
	for (;;) {
		const ssize_t got = read(output_, buffer, sizeof buffer);
		if (got > 0)
			out_.append(buffer, static_cast<std::size_t>(got));
		else if (got < 0 && errno == EINTR)
			continue;
		else
			return got == 0 || errno != EAGAIN; // a terminal without a process gives EIO
	}
}

std::string Game::output()
{
	if (output_ >= 0)
		drainOutput();
	return out_;
}

// Once the game has ended, all it wrote is on its way to us; a terminal may still be
// passing it on, until it shows its end once no process holds it.
bool Game::endedWithAllOutput()
{
	if (!hasEnded())
		return false;
	closeFd(terminal_);
	return output_ < 0 || drainOutput();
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
	char buffer[65536];
	for (ssize_t got = 0; (got = read(errors_, buffer, sizeof buffer)) > 0;)
		err_.append(buffer, static_cast<std::size_t>(got));
	return {out_, err_ = withoutToolsOwnWords(err_), status_};
}

Ending play(std::string_view input, std::int64_t clock, Where where)
{
	Game game;
	game.at(clock).start();
	game.type(input);
	return game.finish(where);
}

} // namespace guess_number_test
