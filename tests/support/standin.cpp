// Reads the stand-in library's log, as standin.h describes.
#include "standin.h"

#include "checked.h"
#include "config.h"

namespace guess_number_test::standin
{

std::vector<std::string> platformCallsIn(const std::string& log)
{
	std::vector<std::string> calls = linesOf(log);
	// A sanitized game calls time through the sanitizer, which passes storage of its own:
	// the stand-in's "time(0x...)" is the game's time(NULL).
	if (config::gameSanitized)
		for (std::string& call : calls)
			if (call.rfind("time(0x", 0) == 0)
				call.replace(0, call.find(')') + 1, "time(NULL)");
	return calls;
}

} // namespace guess_number_test::standin
