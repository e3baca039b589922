// Starting a Game as its own process: its three standard streams, the command and
// environment that run it in its wrapper, and the fork and exec between them.
#include "game.h"

#include "config.h"
#include "machine.h"
#include "system.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace guess_number_test
{
namespace
{

std::vector<char*> pointersTo(std::vector<std::string>& strings)
{
	std::vector<char*> pointers;
	pointers.reserve(strings.size() + 1);
	for (auto& s : strings)
		pointers.push_back(s.data());
	pointers.push_back(nullptr);
	return pointers;
}

} // namespace

void Game::start()
{
	Launch launch = launchCommand();
	spawn(openStreams(), std::move(launch.command), std::move(launch.environment));
}

// Our ends are close-on-exec; the child's ends become 0, 1 and 2 in the child only.
Game::ChildStreams Game::openStreams()
{
	ChildStreams child;
	int errorPipe[2];
	check(pipe2(errorPipe, O_CLOEXEC), "pipe2");
	errors_ = errorPipe[0];
	child.err = errorPipe[1];

	if (source_ == Source::Terminal) {
		int master = -1;
		int slave = -1;
		check(openpty(&master, &slave, nullptr, nullptr, nullptr), "openpty");
		fcntl(master, F_SETFD, FD_CLOEXEC);
		fcntl(slave, F_SETFD, FD_CLOEXEC);
		input_ = master;
		output_ = check(fcntl(master, F_DUPFD_CLOEXEC, 3), "fcntl");
		terminal_ = slave;
		child.in = child.out = slave;
	}
	if (source_ == Source::Pipe) {
		int fds[2];
		check(pipe2(fds, O_CLOEXEC), "pipe2");
		child.in = fds[0];
		input_ = fds[1];
		type(typedAhead_);
	} else if (source_ == Source::Path) {
		inputFile_ = check(open(inputPath_.c_str(), O_RDONLY | O_CLOEXEC), inputPath_.c_str());
		child.in = check(fcntl(inputFile_, F_DUPFD_CLOEXEC, 3), "fcntl");
	}
	if (sink_ == Sink::Pipe || sink_ == Sink::GoneReader) {
		int fds[2];
		check(pipe2(fds, O_CLOEXEC), "pipe2");
		output_ = fds[0];
		child.out = fds[1];
		if (sink_ == Sink::GoneReader)
			closeFd(output_);
	} else if (sink_ == Sink::Path) {
		child.out = check(open(outputPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644),
		                  outputPath_.c_str());
	}
	return child;
}

// The command that starts the game, in its wrapper if it has one, and the environment it
// starts with: the test's own, less any clock of an earlier game, with this game's added.
// The clock library is loaded only where a clock or a log of its calls is asked for.
Game::Launch Game::launchCommand() const
{
	Launch launch;
	for (char** e = environ; *e != nullptr; ++e) {
		const std::string_view assignment = *e;
		const std::string_view name = assignment.substr(0, assignment.find('='));
		if (name != "LD_PRELOAD" && name != "FAKECLOCK_TIME" && name != "FAKECLOCK_LOG")
			launch.environment.emplace_back(assignment);
	}
	launch.environment.insert(launch.environment.end(), env_.begin(), env_.end());
	if (clock_)
		launch.environment.push_back("FAKECLOCK_TIME=" + std::to_string(*clock_));
	if (!callLog_.empty())
		launch.environment.push_back("FAKECLOCK_LOG=" + callLog_);
	const bool clockLibrary = clock_ || !callLog_.empty();
	const std::string preload = std::string("LD_PRELOAD=") + config::clockLibrary;

	std::vector<std::string>& words = launch.command;
	switch (wrapper_) {
	case Wrapper::None:
		if (clockLibrary)
			launch.environment.push_back(preload);
		break;
	case Wrapper::Strace: {
		words = {toolPath("strace"),     "-o", traceLog_, "-qq", "-xx", "-s", "65536", "-e",
		         "trace=" + tracedCalls_};
		words.insert(words.end(), straceOptions_.begin(), straceOptions_.end());
		if (clockLibrary) // for the game alone, not for strace
			words.insert(words.end(), {"-E", preload});
		// A sanitized game's leak checker cannot run under ptrace; the rest of it can.
		const char* asanOptions = std::getenv("ASAN_OPTIONS");
		words.insert(words.end(),
		             {"-E", std::string("ASAN_OPTIONS=") +
		                        (asanOptions != nullptr ? asanOptions : "") + ":detect_leaks=0"});
		words.emplace_back("--");
		break;
	}
	case Wrapper::Memcheck:
		words = {toolPath("valgrind"),    "-q",
		         "--error-exitcode=99",   "--leak-check=full",
		         "--show-leak-kinds=all", "--errors-for-leak-kinds=all",
		         "--track-origins=yes"};
		if (clockLibrary)
			launch.environment.push_back(preload);
		break;
	}
	const std::vector<std::string> runner = emulator();
	words.insert(words.end(), runner.begin(), runner.end());
	words.emplace_back(config::game);
	words.insert(words.end(), args_.begin(), args_.end());
	return launch;
}

void Game::spawn(const ChildStreams& streams, std::vector<std::string> command,
                 std::vector<std::string> environment)
{
	std::vector<char*> argv = pointersTo(command);
	std::vector<char*> envp = pointersTo(environment);
	const bool terminal = source_ == Source::Terminal;
	const bool ignoreSigpipe = ignoreSigpipe_;

	pid_ = check(fork(), "fork");
	if (pid_ == 0) {
		// Only async-signal-safe calls from here to exec.
		if (terminal && (setsid() < 0 || ioctl(streams.in, TIOCSCTTY, 0) < 0))
			_exit(126);
		sigset_t none;
		sigemptyset(&none);
		sigprocmask(SIG_SETMASK, &none, nullptr);
		static_cast<void>(signal(SIGPIPE, ignoreSigpipe ? SIG_IGN : SIG_DFL));
		const rlimit noCore{0, 0}; // a game ended by SIGQUIT leaves no core file about
		setrlimit(RLIMIT_CORE, &noCore);
		// Lift every source above 2 first, so that no dup2 below overwrites another source.
		const auto lifted = [](int fd) { return fd < 0 ? fd : fcntl(fd, F_DUPFD_CLOEXEC, 10); };
		const auto place = [](int source, int target) {
			if (source < 0)
				return close(target) == 0 || errno == EBADF;
			return dup2(source, target) >= 0;
		};
		const int in = lifted(streams.in);
		const int out = lifted(streams.out);
		const int err = lifted(streams.err);
		if (!place(in, 0) || !place(out, 1) || !place(err, 2))
			_exit(126);
		close_range(3, ~0U, 0); // nothing but the three standard streams
		execve(argv[0], argv.data(), envp.data());
		_exit(127);
	}
	for (const int fd : {streams.in, streams.out, streams.err})
		if (fd >= 0 && fd != terminal_)
			close(fd);
	for (const int fd : {output_, errors_})
		if (fd >= 0)
			fcntl(fd, F_SETFL, O_NONBLOCK);
}

} // namespace guess_number_test
