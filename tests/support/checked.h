// Checked system calls for the harness: a failure throws, naming the call and its error.
#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unistd.h>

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

} // namespace guess_number_test
