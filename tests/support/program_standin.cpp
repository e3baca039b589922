// Programs of known behaviour that the harness's own tests run in the game's place, one a
// mode: program-standin MODE [ARGUMENT].
//   exit         exits 0 at once
//   die          ends by SIGTERM
//   write N      writes N bytes to standard output, then exits 0
//   hang TEXT    writes TEXT and a line end, then waits for ever, reading nothing
//   cat          copies standard input to standard output up to its end, then exits 0
//   complain     writes a line to standard error, then exits 3
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace
{

bool writeAll(int fd, std::string_view bytes)
{
	while (!bytes.empty()) {
		const ssize_t written = write(fd, bytes.data(), bytes.size());
		if (written < 0)
			return false;
		bytes.remove_prefix(static_cast<std::size_t>(written));
	}
	return true;
}

int writeMany(const char* count)
{
	const std::string block(65536, 'y');
	for (unsigned long long left = std::strtoull(count, nullptr, 10); left > 0;) {
		const std::size_t size = left < block.size() ? left : block.size();
		if (!writeAll(1, std::string_view(block).substr(0, size)))
			return 1;
		left -= size;
	}
	return 0;
}

int hang(const char* text)
{
	if (!writeAll(1, std::string(text) + "\n"))
		return 1;
	for (;;)
		pause();
}

int copyInput()
{
	char buffer[4096];
	for (ssize_t got = 0; (got = read(0, buffer, sizeof buffer)) > 0;)
		if (!writeAll(1, std::string_view(buffer, static_cast<std::size_t>(got))))
			return 1;
	return 0;
}

} // namespace

int main(int argc, char** argv)
{
	const std::string mode = argc > 1 ? argv[1] : "";
	const char* argument = argc > 2 ? argv[2] : "";
	if (mode == "exit")
		return 0;
	if (mode == "die")
		return raise(SIGTERM) == 0 ? 1 : 2;
	if (mode == "write")
		return writeMany(argument);
	if (mode == "hang")
		return hang(argument);
	if (mode == "cat")
		return copyInput();
	if (mode == "complain")
		return writeAll(2, "something went wrong\n") ? 3 : 1;
	static_cast<void>(std::fprintf(stderr, "program-standin: no mode %s\n", mode.c_str()));
	return 2;
}
