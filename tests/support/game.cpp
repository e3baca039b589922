#include "game.h"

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
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace guess_test
{
namespace
{

using Clock = std::chrono::steady_clock;

// Long enough for a loaded machine, a sanitizer or valgrind; no test is meant to get near it.
constexpr auto patience = std::chrono::seconds(60);

// The suite writes to games that may have ended; that must show as EPIPE, not kill the suite.
const bool sigpipeIgnored = [] {
	std::signal(SIGPIPE, SIG_IGN);
	return true;
}();

[[noreturn]] void fail(const std::string& what)
{
	throw std::runtime_error(what + ": " + std::strerror(errno));
}

int check(int result, const char* what)
{
	if (result < 0)
		fail(what);
	return result;
}

void closeFd(int& fd)
{
	if (fd >= 0)
		close(fd);
	fd = -1;
}

std::string findOnPath(const std::string& name)
{
	const char* path = std::getenv("PATH");
	std::stringstream dirs(path ? path : "/usr/bin:/bin");
	for (std::string dir; std::getline(dirs, dir, ':');) {
		const std::string candidate = dir + "/" + name;
		if (access(candidate.c_str(), X_OK) == 0)
			return candidate;
	}
	throw std::runtime_error(name + " is not installed; the suite needs it");
}

std::vector<char*> pointersTo(std::vector<std::string>& strings)
{
	std::vector<char*> pointers;
	for (auto& s : strings)
		pointers.push_back(s.data());
	pointers.push_back(nullptr);
	return pointers;
}

bool startsWithName(const std::string& assignment, std::string_view name)
{
	return assignment.size() > name.size() && assignment.compare(0, name.size(), name) == 0 &&
	       assignment[name.size()] == '=';
}

// True when the process sleeps in a read of its standard input.  A traced process that
// its tracer holds at the end of a read shows the same system call, but not as sleeping.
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
		                      "guess-tests-XXXXXX";
		if (mkdtemp(pattern.data()) == nullptr)
			fail("mkdtemp");
		path = pattern;
	}
	~TemporaryDirectory()
	{
		std::error_code ignored;
		std::filesystem::remove_all(path, ignored);
	}
};

} // namespace

std::string temporaryPath(std::string_view name)
{
	static TemporaryDirectory directory;
	static int serial = 0;
	return (directory.path / (std::to_string(++serial) + "-" + std::string(name))).string();
}

std::time_t clockFor(int secret)
{
	// The game seeds the C library's generator with the low 32 bits of the clock and
	// draws once; the same seed gives the same draw in this process.
	for (std::time_t clock = 1'800'000'000;; ++clock) {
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
	for (int* fd : {&input_, &output_, &errors_, &terminal_})
		closeFd(*fd);
}

Game& Game::at(std::time_t clock)
{
	preload_ = true;
	env_.push_back("FAKECLOCK_TIME=" + std::to_string(clock));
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
	preload_ = true;
	env_.push_back("FAKECLOCK_LOG=" + path);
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
	traceWith(std::move(logPath), "write", std::move(straceOptions));
	return *this;
}

Game& Game::tracingOpens(std::string logPath)
{
	traceWith(std::move(logPath), "open,openat,openat2,creat", {});
	return *this;
}

void Game::traceWith(std::string logPath, const std::string& calls,
                     std::vector<std::string> options)
{
	wrapper_ = {findOnPath("strace"), "-o", std::move(logPath), "-qq", "-xx", "-s", "65536", "-e",
	            "trace=" + calls};
	wrapperIsStrace_ = true;
	wrapper_.insert(wrapper_.end(), options.begin(), options.end());
	// A sanitized game's leak checker cannot run under ptrace; the rest of it can.
	const char* asanOptions = std::getenv("ASAN_OPTIONS");
	wrapper_.insert(wrapper_.end(),
	                {"-E", std::string("ASAN_OPTIONS=") + (asanOptions ? asanOptions : "") +
	                           ":detect_leaks=0"});
}

Game& Game::underMemcheck()
{
	wrapper_ = {findOnPath("valgrind"),  "-q",
	            "--error-exitcode=99",   "--leak-check=full",
	            "--show-leak-kinds=all", "--errors-for-leak-kinds=all",
	            "--track-origins=yes"};
	wrapperIsStrace_ = false;
	return *this;
}

void Game::start()
{
	// Our ends are close-on-exec; the child's ends become 0, 1 and 2 in the child only.
	int childIn = -1, childOut = -1;
	int errorPipe[2];
	check(pipe2(errorPipe, O_CLOEXEC), "pipe2");
	errors_ = errorPipe[0];
	const int childErr = errorPipe[1];

	if (source_ == Source::Terminal) {
		int master, slave;
		check(openpty(&master, &slave, nullptr, nullptr, nullptr), "openpty");
		fcntl(master, F_SETFD, FD_CLOEXEC);
		fcntl(slave, F_SETFD, FD_CLOEXEC);
		input_ = master;
		output_ = check(fcntl(master, F_DUPFD_CLOEXEC, 3), "fcntl");
		terminal_ = slave;
		childIn = childOut = slave;
	}
	if (source_ == Source::Pipe) {
		int fds[2];
		check(pipe2(fds, O_CLOEXEC), "pipe2");
		childIn = fds[0];
		input_ = fds[1];
		type(typedAhead_);
	} else if (source_ == Source::Path) {
		childIn = check(open(inputPath_.c_str(), O_RDONLY | O_CLOEXEC), inputPath_.c_str());
	}
	if (sink_ == Sink::Pipe || sink_ == Sink::GoneReader) {
		int fds[2];
		check(pipe2(fds, O_CLOEXEC), "pipe2");
		output_ = fds[0];
		childOut = fds[1];
		if (sink_ == Sink::GoneReader)
			closeFd(output_);
	} else if (sink_ == Sink::Path) {
		childOut = check(open(outputPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644),
		                 outputPath_.c_str());
	}

	std::vector<std::string> command = wrapper_;
	std::vector<std::string> env;
	for (char** e = environ; *e != nullptr; ++e) {
		const std::string assignment = *e;
		if (!startsWithName(assignment, "LD_PRELOAD") &&
		    !startsWithName(assignment, "FAKECLOCK_TIME") &&
		    !startsWithName(assignment, "FAKECLOCK_LOG"))
			env.push_back(assignment);
	}
	env.insert(env.end(), env_.begin(), env_.end());
	if (preload_) {
		const std::string preload = std::string("LD_PRELOAD=") + FAKECLOCK_LIBRARY;
		if (wrapperIsStrace_)
			command.insert(command.end(), {"-E", preload});
		else
			env.push_back(preload);
	}
	if (wrapperIsStrace_)
		command.push_back("--");
	command.push_back(GUESS_BINARY);
	command.insert(command.end(), args_.begin(), args_.end());
	std::vector<char*> argv = pointersTo(command);
	std::vector<char*> envp = pointersTo(env);
	const bool terminal = source_ == Source::Terminal;
	const bool ignoreSigpipe = ignoreSigpipe_;

	pid_ = check(fork(), "fork");
	if (pid_ == 0) {
		// Only async-signal-safe calls from here to exec.
		if (terminal && (setsid() < 0 || ioctl(childIn, TIOCSCTTY, 0) < 0))
			_exit(126);
		sigset_t none;
		sigemptyset(&none);
		sigprocmask(SIG_SETMASK, &none, nullptr);
		signal(SIGPIPE, ignoreSigpipe ? SIG_IGN : SIG_DFL);
		// Lift every source above 2 first, so that no dup2 below overwrites another source.
		int sources[3] = {childIn, childOut, childErr};
		for (int& fd : sources)
			if (fd >= 0)
				fd = fcntl(fd, F_DUPFD_CLOEXEC, 10);
		for (int target = 0; target < 3; ++target) {
			if (sources[target] < 0)
				close(target);
			else if (dup2(sources[target], target) < 0)
				_exit(126);
		}
		close_range(3, ~0U, 0); // nothing but the three standard streams
		execve(argv[0], argv.data(), envp.data());
		_exit(127);
	}
	for (int fd : {childIn, childOut, childErr})
		if (fd >= 0 && fd != terminal_)
			close(fd);
	for (int fd : {output_, errors_})
		if (fd >= 0)
			fcntl(fd, F_SETFL, O_NONBLOCK);
}

void Game::type(std::string_view bytes)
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

bool Game::hasEnded()
{
	rusage usage{};
	if (!ended_ && wait4(pid_, &status_, WNOHANG, &usage) == pid_) {
		ended_ = true;
		peakMemoryKiB_ = usage.ru_maxrss;
	}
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

pid_t Game::watchedPid()
{
	if (watched_ > 0)
		return watched_;
	if (!wrapperIsStrace_)
		return watched_ = pid_;
	// Under strace the game is the child that runs the game's binary; strace may start
	// other children of its own first.
	const std::string proc = "/proc/" + std::to_string(pid_);
	std::ifstream children(proc + "/task/" + std::to_string(pid_) + "/children");
	std::error_code error;
	const auto game = std::filesystem::canonical(GUESS_BINARY, error);
	for (pid_t child; children >> child;) {
		const auto exe = "/proc/" + std::to_string(child) + "/exe";
		if (std::filesystem::read_symlink(exe, error) == game)
			watched_ = child;
	}
	return watched_;
}

bool Game::waitsForInput()
{
	const auto deadline = Clock::now() + patience;
	for (;;) {
		if (hasEnded())
			return false;
		const pid_t game = watchedPid();
		if (unreadInput() == 0 && game > 0 && readingStandardInput(game))
			return true;
		if (Clock::now() > deadline)
			throw std::runtime_error("the game neither waited for input nor ended");
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
}

namespace
{

// Reads what `fd` holds now; true when it is at its end, with no writer left.
bool drain(int fd, std::string& into)
{
	char buffer[65536];
	for (;;) {
		const ssize_t got = read(fd, buffer, sizeof buffer);
		if (got > 0)
			into.append(buffer, static_cast<std::size_t>(got));
		else if (got < 0 && errno == EINTR)
			continue;
		else
			return got == 0 || errno != EAGAIN; // a terminal without a process gives EIO
	}
}

} // namespace

std::string Game::output()
{
	if (output_ >= 0)
		drain(output_, out_);
	return out_;
}

std::string Game::outputOfAtLeast(std::size_t size)
{
	const auto deadline = Clock::now() + patience;
	while (output_ >= 0 && output().size() < size) {
		if (hasEnded()) {
			drainOutputToItsEnd();
			break;
		}
		if (Clock::now() > deadline)
			throw std::runtime_error("the game wrote only: " + out_);
		pollfd ready{output_, POLLIN, 0};
		poll(&ready, 1, 10);
	}
	return out_;
}

// Once the game has ended, all it wrote is on its way to us; a terminal may still be
// passing it on, until it shows its end once no process holds it.
void Game::drainOutputToItsEnd()
{
	closeFd(terminal_);
	const auto deadline = Clock::now() + patience;
	while (output_ >= 0 && !drain(output_, out_)) {
		if (Clock::now() > deadline)
			throw std::runtime_error("the game's output did not end");
		pollfd ready{output_, POLLIN, 0};
		poll(&ready, 1, 10);
	}
}

Ending Game::finish()
{
	closeInput();
	const auto deadline = Clock::now() + patience;
	while (!hasEnded()) {
		output(); // keep the pipe from filling up
		if (Clock::now() > deadline)
			throw std::runtime_error("the game did not end");
		pollfd ready{output_, POLLIN, 0};
		poll(&ready, output_ >= 0 ? 1 : 0, 10);
	}
	drainOutputToItsEnd();
	drain(errors_, err_);
	return {out_, err_, status_, peakMemoryKiB_};
}

Ending play(std::string_view input, std::time_t clock)
{
	Game game;
	game.at(clock).start();
	game.type(input);
	return game.finish();
}

} // namespace guess_test
