// A program run as a child process with standard streams of the caller's choosing, and what
// the kernel tells of it in /proc. This layer knows nothing of the game.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace guess_number_test
{

// Where a child's standard input comes from and its standard output goes.
struct Streams {
	enum class In { Pipe, File, Closed, Terminal };
	enum class Out { Pipe, File, Closed, GoneReader }; // but on In::Terminal, the terminal
	In in = In::Pipe;
	Out out = Out::Pipe;
	std::string inputPath;  // for In::File
	std::string outputPath; // for Out::File, created or emptied
	// Written to an input pipe or terminal before the program starts, no more than it holds;
	// on a terminal, whole lines, which it has taken in and echoed by then.
	std::string typedAhead;
};

class Process
{
  public:
	// Starts `command` (its first word a full path) with exactly `environment`, standard
	// error on a pipe of ours, and nothing open beyond the three streams; SIGPIPE ignored
	// where `ignoreSigpipe`, else at its default. On a terminal, the process started stands
	// in for a shell: the program runs as a job of its child, in the terminal's foreground,
	// and the process ends as the program ends, by the same status or signal.
	Process(std::vector<std::string> command, std::vector<std::string> environment,
	        const Streams& streams, bool ignoreSigpipe);
	Process(const Process&) = delete;
	Process& operator=(const Process&) = delete;
	Process(Process&&) = delete;
	Process& operator=(Process&&) = delete;
	~Process(); // kills a process still running

	[[nodiscard]] pid_t pid() const { return pid_; }
	// The process that runs the command: pid(), or on a terminal its job; -1 until that has
	// started.
	[[nodiscard]] pid_t program() const;
	// Writes to its standard input as much of `bytes` as it takes now, without waiting, and
	// drops that from `bytes`; true once all is written, or the input has no reader left.
	bool writeSome(std::string_view& bytes) const;
	// The end of its input: a pipe's end closed, or on a terminal the end-of-file key.
	void closeInput();
	// Bytes on its input pipe or terminal that it has not read yet.
	[[nodiscard]] int unreadInput() const;
	// Where its input file stands: how much of the file it has taken.
	[[nodiscard]] std::int64_t inputPosition() const;

	// Whether it has ended; reaps it the first time.
	bool hasEnded();
	[[nodiscard]] int status() const { return status_; } // the wait status, once ended
	// Appends what its standard output holds now to `into`, without waiting; true once the
	// output is at its end, with no writer left.
	bool readOutput(std::string& into) const;
	// The descriptor to poll for output, or -1 where there is none to read.
	[[nodiscard]] int outputToPoll() const { return output_; }
	// The input pipe, to poll for room to write, or -1 where the input is no pipe.
	[[nodiscard]] int inputPipeToPoll() const { return inputIsPipe_ ? input_ : -1; }
	// Lets a terminal show its end once the process has ended: we hold its other side too.
	void releaseTerminal();
	// Everything on its standard error; for a process that has ended.
	[[nodiscard]] std::string errors() const;

  private:
	struct ChildEnds {
		int in = -1, out = -1, err = -1;
	};
	ChildEnds open(const Streams& streams);
	void writeAll(std::string_view bytes) const;
	static void placeStandardStreams(const ChildEnds& child);
	void spawn(const ChildEnds& child, std::vector<std::string> command,
	           std::vector<std::string> environment, bool terminal, bool ignoreSigpipe);

	pid_t pid_ = -1;
	int status_ = 0;
	bool ended_ = false;
	bool inputIsPipe_ = false;
	int input_ = -1;     // our end of standard input
	int inputFile_ = -1; // our copy of an input file's descriptor, which shares its position
	int output_ = -1;    // our end of standard output
	int errors_ = -1;    // our end of standard error
	int terminal_ = -1;  // our copy of the terminal's own side, to see unread input
};

// How long any wait of the suite may take before it gives up: GUESS_TEST_PATIENCE seconds,
// or 10. A value that is not a number of seconds above 0 is the harness's fault.
std::chrono::duration<double> patience();

// Every wait of the suite: until `done()` holds, looking again when `fd` (where it is not -1)
// is ready for `events`, or after a pause that grows from 1 to 16 ms, as no event tells that
// a process waits. False where the patience ran out first.
template <typename Condition>
bool awaitUntil(Condition done, int fd = -1, short events = POLLIN)
{
	const auto deadline = std::chrono::steady_clock::now() + patience();
	for (int pause = 1; !done(); pause = std::min(pause * 2, 16)) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		pollfd ready{fd, events, 0};
		poll(&ready, fd >= 0 ? 1 : 0, pause);
	}
	return true;
}

// The path of an executable file `name` on PATH, an empty entry being the current
// directory, or "" where there is none.
std::string findOnPath(const std::string& name);

// What /proc shows of a running process, by its process id.
namespace proc
{
// Whether it is stopped, as job control stops it.
bool isStopped(pid_t pid);
// Whether it sleeps in a read of its standard input. A traced process that its tracer
// holds at the end of a read shows the same system call, but not as sleeping.
bool sleepsReadingStandardInput(pid_t pid);
// The most memory it has held so far, in KiB.
long peakMemoryKiB(pid_t pid);
// Its children, and the program that each runs.
std::vector<pid_t> childrenOf(pid_t pid);
std::filesystem::path programOf(pid_t pid);
} // namespace proc

} // namespace guess_number_test
