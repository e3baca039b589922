// Reads the stand-in library's log, as standin.h describes.
#include "standin.h"

#include "config.h"

#include <fstream>
#include <regex>
#include <stdexcept>

namespace guess_number_test::standin
{

std::vector<std::string> platformCallsIn(const std::string& log)
{
	std::ifstream file(log);
	if (!file)
		throw std::runtime_error("no log at " + log);
	std::vector<std::string> calls;
	for (std::string line; std::getline(file, line);)
		calls.push_back(line);
	// A sanitized game calls time through the sanitizer, which passes storage of its own.
	static const std::regex sanitizerStorage(R"(^time\(0x[0-9a-f]+\))");
	if (config::gameSanitized)
		for (std::string& call : calls)
			call = std::regex_replace(call, sanitizerStorage, "time(NULL)");
	return calls;
}

} // namespace guess_number_test::standin
