// The programs that the game can be run inside, one object each with all that the harness
// knows of it: whether this machine and build can run it, the words that start the game in
// it, what it writes to standard error on its own account, where the game is among its
// processes, and what its logs say.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace guess_number_test
{

// qemu-user, which runs a game built for another architecture (config::emulator).
class Qemu
{
  public:
	Qemu();
	[[nodiscard]] bool runsTheGame() const { return !words_.empty(); }
	// The words before the game's own: none for a native game.
	[[nodiscard]] const std::vector<std::string>& words() const { return words_; }
	// It reports a guest's death by a core-dumping signal.
	[[nodiscard]] static std::string withoutOwnWords(const std::string& err);

  private:
	std::vector<std::string> words_;
};

struct Write {
	int fd = -1;
	std::string data;
	std::string result; // "16", or "-1 ENOSPC (No space left on device) (INJECTED)"
};

// What a trace logs, and where: made by the Strace functions below.
struct Trace {
	std::string log;                  // the file
	std::string calls;                // strace's trace= list
	std::vector<std::string> options; // strace's own, such as fault injection
};

// strace, logging the system calls named to a file, each string as \xNN bytes.
class Strace
{
  public:
	Strace();
	// Why it cannot run here, or "" where it can.
	[[nodiscard]] std::string unavailable() const;
	// Why its log cannot show the game's own calls, or "": under an emulator it shows the
	// emulator's.
	[[nodiscard]] std::string blindToTheGame() const;
	// The words that start the game under it, tracing as `trace` says, with
	// `gameEnvironment` for the game alone.
	[[nodiscard]] std::vector<std::string>
	words(const Trace& trace, const std::vector<std::string>& gameEnvironment) const;
	// The game's process under strace, which may start children of its own first; -1 until
	// the game has started.
	[[nodiscard]] pid_t gameAmong(pid_t strace) const;

	// Traces to `log`: the game's writes; the writes to the file at `path`, the `nth` of
	// which (counted from 1) fails with `error`, such as ENOSPC; the files it opens; the
	// system calls named, separated by blanks, each passed over where this architecture
	// lacks it.
	[[nodiscard]] static Trace writes(std::string log);
	[[nodiscard]] static Trace writesFailingAt(std::string log, const std::string& path,
	                                           std::size_t nth, const std::string& error);
	[[nodiscard]] static Trace opens(std::string log);
	[[nodiscard]] static Trace calls(std::string log, const std::string& names);

	// The game's writes to its three standard streams, each of which must go to standard
	// output: any other fails the test.
	[[nodiscard]] static std::vector<Write> writesIn(const std::string& log);
	// The paths that the game asked to open, in order.
	[[nodiscard]] static std::vector<std::string> opensIn(const std::string& log);
	// Every call in the log, by its name and arguments, such as "nanosleep({tv_sec=1, ...".
	[[nodiscard]] static std::vector<std::string> callsIn(const std::string& log);

  private:
	std::string program_;
	std::filesystem::path gameProgram_; // the game's, or its emulator's
};

// valgrind's memcheck, which reports any memory error or leak on standard error and then
// exits with status 99.
class Memcheck
{
  public:
	Memcheck();
	[[nodiscard]] std::string unavailable() const;
	[[nodiscard]] std::vector<std::string> words() const;
	// Its launcher, a host program, cannot load the stand-in library of a game of another
	// word size, which its tool does load.
	[[nodiscard]] static std::string withoutOwnWords(const std::string& err);

  private:
	std::string program_;
};

// In this order: strace's finds the game through qemu's.
inline const Qemu qemu;
inline const Strace strace;
inline const Memcheck memcheck;

} // namespace guess_number_test
