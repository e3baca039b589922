// What this machine and build give the suite beyond the game: the tools that some tests
// need, and a check, before any test, that the suite may watch its own children at all.
#pragma once

#include <string>
#include <vector>

namespace guess_number_test
{

// What some tests need beyond the game, which a machine or a build may not give.
enum class Need { Strace, TraceOfTheGame, Memcheck, Localedef };
// Why this machine and build cannot give `need`, or "" where they can.
std::string unavailable(Need need);
#define GUESS_SKIP_WITHOUT(need)                                                                   \
	if (const std::string why = unavailable(need); !why.empty())                                   \
	GTEST_SKIP() << why

// Every tool and file the suite uses that this machine lacks, each named with the Debian
// package that brings it.
std::vector<std::string> missingTools();

// The full path of a program on PATH, or "" where there is none.
std::string findOnPath(const std::string& name);

// The German locale's sources, from which a test builds a locale that groups digits.
inline constexpr const char* germanLocaleSource = "/usr/share/i18n/locales/de_DE";

} // namespace guess_number_test
