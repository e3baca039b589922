// The wrappers of wrappers.h: qemu-user, strace and valgrind's memcheck.
#include "wrappers.h"

#include "checked.h"
#include "config.h"
#include "process.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace guess_number_test
{
namespace
{

// The string that starts at `at`, the position of its opening quote, as strace -xx writes
// it: every byte as \xNN.
std::string quotedAt(const std::string& line, std::size_t& at)
{
	std::string bytes;
	// With -xx each byte takes four characters, so the step is 4 and the closing quote ends the
	// loop: \x34\x32 gives "42". The callers' `at` is left just past that quote, where they can
	// look for what follows the string.
	for (++at; line.compare(at, 2, "\\x") == 0; at += 4)
		bytes += static_cast<char>(std::stoi(line.substr(at + 2, 2), nullptr, 16));
	++at;
	return bytes;
}

// The program, or the words that tell it is missing.
std::string missing(const std::string& program, const char* tool)
{
	return program.empty() ? std::string(tool) + " is not installed" : "";
}

} // namespace

Qemu::Qemu()
{
	// Splitting at blanks lets the emulator's setting carry options of its own; a blank setting
	// gives no words, which is how runsTheGame() knows a native game.
	std::istringstream line(config::emulator);
	for (std::string word; line >> word;)
		words_.push_back(word);
}

std::string Qemu::withoutOwnWords(const std::string& err)
{
	return withoutLines(err, [](std::string_view line) {
		return line.rfind("qemu: uncaught target signal ", 0) == 0;
	});
}

Strace::Strace() : program_(findOnPath("strace"))
{
	// Taking an error code keeps canonical from throwing while this global object is being built,
	// where nothing could catch it; on failure the path is left empty.
	std::error_code error;
	gameProgram_ = std::filesystem::canonical(
	    qemu.runsTheGame() ? qemu.words().front() : std::string(config::game), error);
}

std::string Strace::unavailable() const
{
	return missing(program_, "strace");
}

std::string Strace::blindToTheGame() const
{
	// Asked first, since an installed strace would not help here.
	if (qemu.runsTheGame())
		return "under an emulator the trace shows the emulator's calls, not the game's";
	return unavailable();
}

std::vector<std::string> Strace::words(const Trace& trace,
                                       const std::vector<std::string>& gameEnvironment) const
{
	if (program_.empty())
		harnessFault("strace is not installed, and the test does not skip without it");
	// The -o option keeps the trace apart from the game's standard error, -xx gives the form that
	// quotedAt reads, and -s raises strace's limit of 32 bytes a string, past which it would cut
	// the data short.
	std::vector<std::string> words = {
	    program_, "-o", trace.log, "-qq", "-xx", "-s", "65536", "-e", "trace=" + trace.calls};
	words.insert(words.end(), trace.options.begin(), trace.options.end());
	for (const std::string& assignment : gameEnvironment)
		words.insert(words.end(), {"-E", assignment});
	// A sanitized game's leak checker cannot run under ptrace; the rest of it can.
	const char* asanOptions = std::getenv("ASAN_OPTIONS");
	// The last setting of an option wins, so detect_leaks=0 goes after whatever the harness's own
	// environment holds: "abort_on_error=1" becomes "abort_on_error=1:detect_leaks=0".
	words.insert(words.end(),
	             {"-E", std::string("ASAN_OPTIONS=") + (asanOptions != nullptr ? asanOptions : "") +
	                        ":detect_leaks=0"});
	// Ends strace's options, so that the words put after these are taken as the command to run.
	words.emplace_back("--");
	return words;
}

pid_t Strace::gameAmong(pid_t strace) const
{
	// A child that strace has forked still runs strace's own program until it executes the game,
	// so it is matched by program and not by being a child.
	for (const pid_t child : proc::childrenOf(strace))
		if (proc::programOf(child) == gameProgram_)
			return child;
	return -1;
}

Trace Strace::writes(std::string log)
{
	return {std::move(log), "write", {}};
}

Trace Strace::writesFailingAt(std::string log, const std::string& path, std::size_t nth,
                              const std::string& error)
{
	// With -P only calls on that path are traced; an `nth` of 2 with ENOSPC gives
	// "inject=write:error=ENOSPC:when=2", which fails that one write and lets later ones through.
	return {std::move(log),
	        "write",
	        {"-P", path, "-e", "inject=write:error=" + error + ":when=" + std::to_string(nth)}};
}

Trace Strace::opens(std::string log)
{
	return {std::move(log), "open,openat,openat2,creat", {}};
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): as the other traces, the log first
Trace Strace::calls(std::string log, const std::string& names)
{
	std::istringstream words(names);
	std::string list;
	for (std::string name; words >> name;)
		list += (list.empty() ? "?" : ",?") + name;
	return {std::move(log), list, {}};
}

std::vector<Write> Strace::writesIn(const std::string& log)
{
	std::vector<Write> writes;
	for (const std::string& line : linesOf(log)) {
		if (line.rfind("write(", 0) != 0)
			continue;
		Write w;
		w.fd = std::stoi(line.substr(6));
		std::size_t at = line.find('"');
		w.data = quotedAt(line, at);
		const std::size_t result = line.find(") = ", at);
		// Without this check, npos + 4 would wrap round to 3 and pass off most of the line as the
		// result.
		if (result == std::string::npos)
			harnessFault(
			    std::string("the trace at ").append(log).append(" is cut short: ").append(line));
		w.result = line.substr(result + 4);
		if (w.fd > 2)
			continue; // a sanitizer runtime writes to a pipe of its own
		// This does not end the loop, so a stray write is still returned along with the rest.
		EXPECT_EQ(w.fd, 1) << "a write to another standard stream: " << w.data;
		writes.push_back(w);
	}
	return writes;
}

std::vector<std::string> Strace::opensIn(const std::string& log)
{
	std::vector<std::string> paths;
	for (const std::string& line : linesOf(log)) {
		if (line.rfind("open", 0) != 0)
			continue;
		std::size_t at = line.find('"');
		// The first quoted string is the path, even in openat, whose directory argument comes
		// before it unquoted.
		const std::string path = quotedAt(line, at);
		if (config::gameSanitized && path.rfind("/proc/", 0) == 0)
			continue; // the runtime reads its own process's maps and limits
		paths.push_back(path);
	}
	return paths;
}

std::vector<std::string> Strace::callsIn(const std::string& log)
{
	return linesOf(log);
}

Memcheck::Memcheck() : program_(findOnPath("valgrind")) {}

std::string Memcheck::unavailable() const
{
	if (config::gameSanitized)
		return "a sanitized game does not run under valgrind";
	if (qemu.runsTheGame())
		return "valgrind does not run a game under an emulator";
	return missing(program_, "valgrind");
}

std::vector<std::string> Memcheck::words() const
{
	if (program_.empty())
		harnessFault("valgrind is not installed, and the test does not skip without it");
	// Blocks still reachable at exit count as errors too, so they also lead to status 99.
	return {program_,
	        "-q",
	        "--error-exitcode=99",
	        "--leak-check=full",
	        "--show-leak-kinds=all",
	        "--errors-for-leak-kinds=all",
	        "--track-origins=yes"};
}

std::string Memcheck::withoutOwnWords(const std::string& err)
{
	return withoutLines(err, [](std::string_view line) {
		// The class number is left open, so both ELFCLASS32 and ELFCLASS64 match, while a preload
		// that fails for another reason stays in the text.
		return line.rfind("ERROR: ld.so: object '", 0) == 0 &&
		       line.find("' from LD_PRELOAD cannot be preloaded (wrong ELF class: ELFCLASS") !=
		           std::string_view::npos;
	});
}

} // namespace guess_number_test
