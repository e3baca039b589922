// Starting a child process on chosen streams, talking to it through them, reaping it, and
// reading its state from /proc, as process.h describes.
#include "process.h"

#include "checked.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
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

// What a terminal holds of input not yet read, in its canonical mode: a line of 4095 bytes.
constexpr std::size_t terminalLine = 4095;

std::string procPath(pid_t pid, const std::string& entry)
{
	return "/proc/" + std::to_string(pid) + "/" + entry;
}

// In a new child on its controlling terminal: stays there as a player's shell does, while
// the program runs in the returning child as a job of its own, in the terminal's foreground,
// which only a group with its parent in the session may be stopped in. This process holds
// nothing of the terminal open, and ends as the program ends. Plain system calls only.
void runAsAJobOfItsOwn()
{
	const pid_t job = fork();
	if (job == 0) {
		sigset_t ttou;
		sigemptyset(&ttou);
		sigaddset(&ttou, SIGTTOU); // which a group not yet in the foreground gets otherwise
		if (setpgid(0, 0) < 0 || sigprocmask(SIG_BLOCK, &ttou, nullptr) < 0 ||
		    tcsetpgrp(0, getpid()) < 0 || sigprocmask(SIG_UNBLOCK, &ttou, nullptr) < 0)
			_exit(126);
		return;
	}
	if (job < 0)
		_exit(126);
	// As a shell does, from both sides, so that the group is there whichever runs first; the
	// job's own call is the one checked, as this one fails once the job has gone on to exec.
	static_cast<void>(setpgid(job, job));
	if (close_range(0, ~0U, 0) < 0)
		_exit(126);
	int status = 0;
	while (waitpid(job, &status, 0) < 0)
		if (errno != EINTR)
			_exit(126);
	if (WIFSIGNALED(status) &&
	    (signal(WTERMSIG(status), SIG_DFL) == SIG_ERR || kill(getpid(), WTERMSIG(status)) < 0))
		_exit(126);
	_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
}

} // namespace

Process::Process(std::vector<std::string> command, std::vector<std::string> environment,
                 const Streams& streams, bool ignoreSigpipe)
{
	const ChildEnds child = open(streams);
	spawn(child, std::move(command), std::move(environment), streams.in == Streams::In::Terminal,
	      ignoreSigpipe);
}

Process::~Process()
{
	if (pid_ > 0 && !ended_) {
		kill(pid_, SIGKILL);
		waitpid(pid_, nullptr, 0);
	}
	for (int* fd : {&input_, &inputFile_, &output_, &errors_, &terminal_})
		closeFd(*fd);
}

// Our ends are close-on-exec; the child's ends become 0, 1 and 2 in the child only.
Process::ChildEnds Process::open(const Streams& streams)
{
	ChildEnds child;
	int errorPipe[2];
	check(pipe2(errorPipe, O_CLOEXEC), "pipe2");
	errors_ = errorPipe[0];
	child.err = errorPipe[1];

	if (streams.in == Streams::In::Terminal) {
		int master = -1;
		int slave = -1;
		check(openpty(&master, &slave, nullptr, nullptr, nullptr), "openpty");
		input_ = master;
		terminal_ = slave;
		check(fcntl(master, F_SETFD, FD_CLOEXEC), "fcntl");
		check(fcntl(slave, F_SETFD, FD_CLOEXEC), "fcntl");
		output_ = check(fcntl(master, F_DUPFD_CLOEXEC, 3), "fcntl");
		child.in = child.out = slave;
		// A terminal takes in what is written to it, and echoes it, a moment later, in one
		// step; waiting for the bytes to be readable puts their echo before anything the
		// program writes.
		const std::size_t typed = streams.typedAhead.size();
		if (typed > terminalLine)
			harnessFault("more typed ahead than a terminal takes in before the game reads it");
		writeAll(streams.typedAhead);
		if (!awaitUntil([&] { return static_cast<std::size_t>(unreadInput()) >= typed; }, output_))
			harnessFault("the terminal did not take in what was typed ahead; is it whole lines?");
	} else if (streams.in == Streams::In::Pipe) {
		int fds[2];
		check(pipe2(fds, O_CLOEXEC), "pipe2");
		child.in = fds[0];
		input_ = fds[1];
		inputIsPipe_ = true;
		if (streams.typedAhead.size() >
		    static_cast<std::size_t>(check(fcntl(input_, F_GETPIPE_SZ), "fcntl")))
			harnessFault("more typed ahead than the input pipe holds before the game reads it");
		writeAll(streams.typedAhead);
	} else if (streams.in == Streams::In::File) {
		// Opened without waiting, as a FIFO with no writer would have it, and then left to
		// block as the program's reads expect.
		const char* path = streams.inputPath.c_str();
		inputFile_ = check(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK), path);
		check(fcntl(inputFile_, F_SETFL, check(fcntl(inputFile_, F_GETFL), "fcntl") & ~O_NONBLOCK),
		      "fcntl");
		child.in = check(fcntl(inputFile_, F_DUPFD_CLOEXEC, 3), "fcntl");
	}
	if (streams.in == Streams::In::Terminal)
		return child; // which is its output too
	if (streams.out == Streams::Out::Pipe || streams.out == Streams::Out::GoneReader) {
		int fds[2];
		check(pipe2(fds, O_CLOEXEC), "pipe2");
		output_ = fds[0];
		child.out = fds[1];
		if (streams.out == Streams::Out::GoneReader)
			closeFd(output_);
	} else if (streams.out == Streams::Out::File) {
		const char* path = streams.outputPath.c_str();
		child.out = check(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644), path);
	}
	return child;
}

// In the child: its ends become its standard streams 0, 1 and 2; a stream without an end is
// closed. Plain system calls only.
void Process::placeStandardStreams(const ChildEnds& child)
{
	// Lift every end above 2 first, so that no dup2 below overwrites another one.
	const auto lift = [](int fd) { return fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 10); };
	const int in = lift(child.in);
	const int out = lift(child.out);
	const int err = lift(child.err);
	if ((child.in >= 0 && in < 0) || (child.out >= 0 && out < 0) || (child.err >= 0 && err < 0))
		_exit(126);
	const auto place = [](int source, int target) {
		if (source < 0)
			return close(target) == 0 || errno == EBADF;
		return dup2(source, target) >= 0;
	};
	if (!place(in, 0) || !place(out, 1) || !place(err, 2))
		_exit(126);
}

void Process::spawn(const ChildEnds& child, std::vector<std::string> command,
                    std::vector<std::string> environment, bool terminal, bool ignoreSigpipe)
{
	std::vector<char*> argv = pointersTo(command);
	std::vector<char*> envp = pointersTo(environment);

	pid_ = check(fork(), "fork");
	if (pid_ == 0) {
		// From here to exec, plain system calls only: no allocation, no lock, nothing that
		// another thread of the parent may have held at the fork.
		if (terminal && (setsid() < 0 || ioctl(child.in, TIOCSCTTY, 0) < 0))
			_exit(126);
		sigset_t none;
		sigemptyset(&none);
		const rlimit noCore{0, 0}; // a process ended by SIGQUIT leaves no core file about
		if (sigprocmask(SIG_SETMASK, &none, nullptr) < 0 ||
		    signal(SIGPIPE, ignoreSigpipe ? SIG_IGN : SIG_DFL) == SIG_ERR ||
		    setrlimit(RLIMIT_CORE, &noCore) < 0)
			_exit(126);
		placeStandardStreams(child);
		if (terminal)
			runAsAJobOfItsOwn(); // the caller waits for this process, which stands in for a shell
		if (close_range(3, ~0U, 0) < 0) // nothing but the three standard streams
			_exit(126);
		execve(argv[0], argv.data(), envp.data());
		_exit(127);
	}
	for (const int fd : {child.in, child.out, child.err})
		if (fd >= 0 && fd != terminal_)
			check(close(fd), "close");
	// No read or write of ours waits: each wait is awaitUntil's, which gives up in time.
	for (const int fd : {input_, output_, errors_})
		if (fd >= 0)
			check(fcntl(fd, F_SETFL, O_NONBLOCK), "fcntl");
}

pid_t Process::program() const
{
	if (terminal_ < 0)
		return pid_;
	const std::vector<pid_t> job = proc::childrenOf(pid_);
	return job.empty() ? -1 : job.front();
}

bool Process::writeSome(std::string_view& bytes) const
{
	while (!bytes.empty()) {
		const ssize_t written = ::write(input_, bytes.data(), bytes.size());
		if (written < 0 && errno == EINTR)
			continue;
		if (written < 0 && errno == EAGAIN)
			return false;
		if (written < 0 && (errno == EPIPE || errno == EIO))
			return true; // no reader left: the program's end shows in its status and output
		if (written < 0)
			fail("writing to the standard input of process " + std::to_string(pid_));
		bytes.remove_prefix(static_cast<std::size_t>(written));
	}
	return true;
}

// Before the program starts, into a pipe or terminal that has room for all of it.
void Process::writeAll(std::string_view bytes) const
{
	if (!writeSome(bytes))
		harnessFault("the input took less than it has room for");
}

void Process::closeInput()
{
	if (inputIsPipe_) {
		closeFd(input_);
	} else if (terminal_ >= 0 && !hasEnded()) {
		// The end-of-file key: the first ends a line typed so far, the second the input. A
		// terminal that no process reads any more may refuse it, which changes nothing.
		static_cast<void>(::write(input_, "\x04\x04", 2));
	}
}

int Process::unreadInput() const
{
	int unread = 0;
	const int fd = inputIsPipe_ ? input_ : terminal_;
	if (fd >= 0)
		check(ioctl(fd, FIONREAD, &unread), "FIONREAD");
	return unread;
}

std::int64_t Process::inputPosition() const
{
	const off_t position = lseek(inputFile_, 0, SEEK_CUR);
	if (position < 0)
		fail("lseek");
	return position;
}

bool Process::hasEnded()
{
	while (!ended_) {
		const pid_t reaped = waitpid(pid_, &status_, WNOHANG);
		if (reaped < 0 && errno == EINTR)
			continue;
		ended_ = check(reaped, "waitpid") == pid_;
		break;
	}
	return ended_;
}

bool Process::readOutput(std::string& into) const
{
	if (output_ < 0)
		return true;
	char buffer[65536];
	for (;;) {
		pollfd readable{output_, POLLIN, 0};
		if (poll(&readable, 1, 0) == 0)
			return false;
		const ssize_t got = read(output_, buffer, sizeof buffer);
		if (got > 0)
			into.append(buffer, static_cast<std::size_t>(got));
		else if (got < 0 && errno == EINTR)
			continue;
		else
			return got == 0 || errno != EAGAIN; // a terminal without a process gives EIO
	}
}

void Process::releaseTerminal()
{
	closeFd(terminal_);
}

std::string Process::errors() const
{
	std::string err;
	char buffer[65536];
	const auto atItsEnd = [&] {
		for (;;) {
			const ssize_t got = read(errors_, buffer, sizeof buffer);
			if (got > 0)
				err.append(buffer, static_cast<std::size_t>(got));
			else if (got == 0)
				return true;
			else if (errno == EAGAIN)
				return false; // a process that it started may still hold it
			else if (errno != EINTR)
				fail("reading the standard error of process " + std::to_string(pid_));
		}
	};
	if (!awaitUntil(atItsEnd, errors_))
		harnessFault("the standard error of process " + std::to_string(pid_) +
		             " stays open after its end");
	return err;
}

// The game's own run takes milliseconds; the limit is for a hung game to fail in, and
// GUESS_TEST_PATIENCE stretches it for valgrind, emulators and loaded machines.
std::chrono::duration<double> patience()
{
	const char* given = std::getenv("GUESS_TEST_PATIENCE");
	if (given == nullptr)
		return std::chrono::duration<double>(10.0);
	char* end = nullptr;
	const double seconds = std::strtod(given, &end);
	if (end == given || *end != '\0' || !(seconds > 0) || !std::isfinite(seconds))
		harnessFault(std::string("GUESS_TEST_PATIENCE=") + given +
		             " is not a number of seconds above 0, such as 60");
	return std::chrono::duration<double>(seconds);
}

std::string findOnPath(const std::string& name)
{
	const char* path = std::getenv("PATH");
	std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
	for (std::string dir; std::getline(dirs, dir, ':');) {
		const std::filesystem::path candidate =
		    (dir.empty() ? std::filesystem::current_path() : std::filesystem::absolute(dir)) / name;
		std::error_code error;
		if (std::filesystem::is_regular_file(candidate, error) &&
		    access(candidate.c_str(), X_OK) == 0)
			return candidate.string();
	}
	return "";
}

namespace
{
// The state letter of /proc/PID/stat, such as S for sleeping or T for stopped; 0 if gone.
char stateOf(pid_t pid)
{
	std::ifstream statFile(procPath(pid, "stat"));
	const std::string stat{std::istreambuf_iterator<char>(statFile), {}};
	const std::size_t afterName = stat.rfind(") ");
	return afterName != std::string::npos && afterName + 2 < stat.size() ? stat[afterName + 2]
	                                                                     : '\0';
}
} // namespace

bool proc::isStopped(pid_t pid)
{
	return stateOf(pid) == 'T';
}

bool proc::sleepsReadingStandardInput(pid_t pid)
{
	// The numbers are those of the process the kernel runs: the suite's own, which a native
	// program shares, and an emulator's, which is a host program too.
	std::ifstream syscall(procPath(pid, "syscall"));
	long number = -1;
	std::string firstArgument;
	if (!(syscall >> number >> firstArgument))
		return false; // "running", or gone
	return number == SYS_read && firstArgument == "0x0" && stateOf(pid) == 'S';
}

long proc::peakMemoryKiB(pid_t pid)
{
	std::ifstream status(procPath(pid, "status"));
	for (std::string field; status >> field;) {
		long kiB = 0;
		if (field == "VmHWM:" && status >> kiB)
			return kiB;
	}
	harnessFault("no VmHWM for process " + std::to_string(pid) + ": has it ended?");
}

std::vector<pid_t> proc::childrenOf(pid_t pid)
{
	std::ifstream children(procPath(pid, "task/" + std::to_string(pid) + "/children"));
	std::vector<pid_t> pids;
	for (pid_t child = 0; children >> child;)
		pids.push_back(child);
	return pids;
}

std::filesystem::path proc::programOf(pid_t pid)
{
	std::error_code gone;
	return std::filesystem::read_symlink(procPath(pid, "exe"), gone);
}

} // namespace guess_number_test
