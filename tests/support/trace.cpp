// Reads the logs that strace and the clock library write, as trace.h describes.
#include "trace.h"

#include "config.h"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <stdexcept>

namespace guess_number_test
{
namespace
{

std::vector<std::string> linesOf(const std::string& logPath)
{
	std::ifstream log(logPath);
	if (!log)
		throw std::runtime_error("no log at " + logPath);
	std::vector<std::string> lines;
	for (std::string line; std::getline(log, line);)
		lines.push_back(line);
	return lines;
}

// The string that starts at `at`, the position of its opening quote, as strace -xx writes
// it: every byte as \xNN.
std::string quotedAt(const std::string& line, std::size_t& at)
{
	std::string bytes;
	for (++at; line.compare(at, 2, "\\x") == 0; at += 4)
		bytes += static_cast<char>(std::stoi(line.substr(at + 2, 2), nullptr, 16));
	++at;
	return bytes;
}

} // namespace

std::vector<Write> writesIn(const std::string& logPath)
{
	std::vector<Write> writes;
	for (const std::string& line : linesOf(logPath)) {
		if (line.rfind("write(", 0) != 0)
			continue;
		Write w;
		w.fd = std::stoi(line.substr(6));
		std::size_t at = line.find('"');
		w.data = quotedAt(line, at);
		w.result = line.substr(line.find(") = ", at) + 4);
		if (w.fd > 2)
			continue; // a sanitizer runtime writes to a pipe of its own
		EXPECT_EQ(w.fd, 1) << "a write to another standard stream: " << w.data;
		writes.push_back(w);
	}
	return writes;
}

std::vector<std::string> opensIn(const std::string& logPath)
{
	std::vector<std::string> paths;
	for (const std::string& line : linesOf(logPath)) {
		if (line.rfind("open", 0) != 0)
			continue;
		std::size_t at = line.find('"');
		const std::string path = quotedAt(line, at);
		if (config::gameSanitized && path.rfind("/proc/", 0) == 0)
			continue; // the runtime reads its own process's maps and limits
		paths.push_back(path);
	}
	return paths;
}

std::vector<std::string> platformCallsIn(const std::string& logPath)
{
	std::vector<std::string> calls = linesOf(logPath);
	// A sanitized game calls time through the sanitizer, which passes storage of its own.
	static const std::regex sanitizerStorage(R"(^time\(0x[0-9a-f]+\))");
	if (config::gameSanitized)
		for (std::string& call : calls)
			call = std::regex_replace(call, sanitizerStorage, "time(NULL)");
	return calls;
}

} // namespace guess_number_test
