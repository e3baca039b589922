// Checked system calls and file reads for the harness: a failure throws, naming the call and
// its error, or the file.
#pragma once

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace guess_number_test
{

[[noreturn]] inline void fail(const std::string& what)
{
	throw std::runtime_error(what + ": " + std::strerror(errno));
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

// The lines of a log that a tool has written.
inline std::vector<std::string> linesOf(const std::string& path)
{
	std::ifstream file(path);
	if (!file)
		throw std::runtime_error("no log at " + path);
	std::vector<std::string> lines;
	for (std::string line; std::getline(file, line);)
		lines.push_back(line);
	return lines;
}

} // namespace guess_number_test
