// Reads the stand-in library's log, as standin.h describes.
#include "standin.h"

#include "checked.h"
#include "config.h"

#include <regex>

namespace guess_number_test::standin
{

std::vector<std::string> platformCallsIn(const std::string& log)
{
	std::vector<std::string> calls = linesOf(log);
	// A sanitized game calls time through the sanitizer, which passes storage of its own.
	static const std::regex sanitizerStorage(R"(^time\(0x[0-9a-f]+\))");
	if (config::gameSanitized)
		for (std::string& call : calls)
			call = std::regex_replace(call, sanitizerStorage, "time(NULL)");
	return calls;
}

} // namespace guess_number_test::standin
