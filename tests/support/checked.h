// Checked system calls and tool output for the harness: a failed call throws, naming the
// call and its error; a missing log throws, naming the file. Each says that the fault is
// the harness's own, so that it cannot be taken for the game's.
#pragma once

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace guess_number_test
{

[[noreturn]] inline void harnessFault(const std::string& what)
{
	throw std::runtime_error("the test harness itself failed, not the game: " + what);
}

[[noreturn]] inline void fail(const std::string& what)
{
	harnessFault(what + ": " + std::strerror(errno));
}

inline int check(int result, const char* what)
{
	if (result < 0)
		fail(what);
	return result;
}

inline void closeFd(int& fd)
{
	if (fd >= 0)
		close(fd);
	fd = -1;
}

// The lines of a log that a tool has written, each of which must be whole.
inline std::vector<std::string> linesOf(const std::string& path)
{
	std::ifstream file(path);
	if (!file)
		harnessFault("no log at " + path);
	std::vector<std::string> lines;
	for (std::string line; std::getline(file, line);) {
		if (file.eof())
			harnessFault(
			    std::string("the log at ").append(path).append(" is cut short: ").append(line));
		lines.push_back(line);
	}
	return lines;
}

// A tool's output without the whole lines that `isOwn` tells are the tool's own words.
template <typename Predicate>
std::string withoutLines(const std::string& output, Predicate isOwn)
{
	std::string kept;
	for (std::size_t start = 0; start < output.size();) {
		const std::size_t end = output.find('\n', start);
		const std::size_t next = end == std::string::npos ? output.size() : end + 1;
		const std::string_view line(output.data() + start, next - start);
		if (end == std::string::npos || !isOwn(line.substr(0, line.size() - 1)))
			kept += line;
		start = next;
	}
	return kept;
}

} // namespace guess_number_test
