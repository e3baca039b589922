// Probes the machine for what the suite needs beyond the game, and fails the whole run
// before any test where the suite cannot watch the game.
#include "machine.h"

#include "config.h"
#include "process.h"

#include "checked.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace guess_number_test
{
namespace
{

// Why this machine does not let the suite inspect its own children, or "" where it does:
// every test that waits reads /proc/PID/syscall of the game, and strace needs ptrace.
std::string inspectionRefused()
{
	int blocked[2];
	check(pipe2(blocked, O_CLOEXEC), "pipe2");
	const pid_t child = check(fork(), "fork");
	if (child == 0) {
		char byte = 0;
		_exit(close(blocked[1]) < 0 || read(blocked[0], &byte, 1) < 0 ? 1 : 0);
	}
	const std::string path = "/proc/" + std::to_string(child) + "/syscall";
	std::ifstream syscall(path);
	std::string seen;
	const bool readable = static_cast<bool>(std::getline(syscall, seen));
	const int error = errno;
	check(close(blocked[1]), "close");
	check(close(blocked[0]), "close");
	check(waitpid(child, nullptr, 0), "waitpid");
	if (!readable)
		return "it cannot read " + path + " of its own child (" + std::strerror(error) +
		       "), which tells when the game waits for input";

	const pid_t traced = check(fork(), "fork");
	if (traced == 0)
		_exit(ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0 ? 0 : 1);
	int status = 0;
	check(waitpid(traced, &status, 0), "waitpid");
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
		return "ptrace is refused, which strace needs to watch the game";
	return "";
}

// Fails the whole run at once, before any test, where the suite cannot do its work; a
// failure in a test environment would show each test as skipped instead.
class ProcessInspection : public testing::Environment
{
  public:
	void SetUp() override
	{
		const std::string refused = inspectionRefused();
		if (refused.empty())
			return;
		std::cerr << "The suite cannot run here: " << refused
		          << ". Run it where a process may trace its own children: with "
		             "kernel.yama.ptrace_scope 0 or 1 (2 allows it only with CAP_SYS_PTRACE, as "
		             "root has it, 3 never), and no seccomp filter against ptrace.\n";
		std::exit(1);
	}
};
testing::Environment* const processInspection =
    testing::AddGlobalTestEnvironment(new ProcessInspection);

} // namespace

std::string localesUnavailable()
{
	if (!std::filesystem::exists(germanLocaleSource))
		return "the locale sources of the locales package are not installed";
	return findOnPath("localedef").empty() ? "localedef is not installed" : "";
}

std::vector<std::string> missingTools()
{
	std::vector<std::string> missing;
	for (const config::Tool& tool : config::tools)
		if (tool.required && findOnPath(tool.command).empty())
			missing.push_back(std::string(tool.command) + " (" + tool.debianPackage + ")");
	if (!std::filesystem::exists(germanLocaleSource))
		missing.emplace_back(std::string(germanLocaleSource) + " (locales)");
	return missing;
}

} // namespace guess_number_test
