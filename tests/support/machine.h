// What this machine and build give the suite beyond the game: the tools that some tests
// need, and a check, before any test, that the suite may watch its own children at all.
#pragma once

#include <string>
#include <vector>

namespace guess_number_test
{

// Skips the test, saying why, where `why`, a wrapper's unavailable() or the like, is not
// empty: GUESS_SKIP_WHERE(strace.unavailable());
#define GUESS_SKIP_WHERE(why)                                                                      \
	if (const std::string reason = (why); !reason.empty())                                         \
	GTEST_SKIP() << reason

// Why this machine cannot build the German locale that a test reads numbers in, or "".
std::string localesUnavailable();

// Every tool and file the suite uses that this machine lacks, each named with the Debian
// package that brings it.
std::vector<std::string> missingTools();

// The German locale's sources, from which a test builds a locale that groups digits.
inline constexpr const char* germanLocaleSource = "/usr/share/i18n/locales/de_DE";

} // namespace guess_number_test
