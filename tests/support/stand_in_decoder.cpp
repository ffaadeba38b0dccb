// A stand-in for a helper process in tests: it reads its whole standard input, then does what
// the first word it finds there names, so that one input can make it crash, loop, hang, eat
// memory or flood its output for real. Words: "abort", "spin" (processor time), "sleep" (wall
// time), "allocate" (1 GiB, touched), "flood" (output without end), "descriptors" (prints how many
// descriptors besides 0, 1 and 2 it holds). Without any, it echoes its input. Every loop ends
// after a minute, so a leaked copy never lingers.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string read_all() {
  std::string input;
  char chunk[65536];
  for (ssize_t got; (got = ::read(STDIN_FILENO, chunk, sizeof chunk)) > 0;)
    input.append(chunk, static_cast<std::size_t>(got));
  return input;
}

void write_all(const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t put = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (put <= 0) return;
    done += static_cast<std::size_t>(put);
  }
}

bool names(const std::string& input, const char* word) { return input.find(word) != std::string::npos; }

int open_descriptors() {
  DIR* folder = ::opendir("/proc/self/fd");
  int count = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const int fd = std::atoi(entry->d_name);
    if (entry->d_name[0] != '.' && fd > 2 && fd != ::dirfd(folder)) ++count;
  }
  ::closedir(folder);
  return count;
}

}  // namespace

int main() {
  const std::string input = read_all();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  if (names(input, "abort")) std::abort();
  if (names(input, "spin")) {
    volatile unsigned long turns = 0;
    while (std::chrono::steady_clock::now() < give_up) turns = turns + 1;
    return 0;
  }
  if (names(input, "sleep")) {
    ::sleep(60);
    return 0;
  }
  if (names(input, "allocate")) {
    std::vector<char*> blocks;
    for (int i = 0; i < 1024; ++i) {
      blocks.push_back(new char[1 << 20]);
      std::memset(blocks.back(), 1, 1 << 20);
    }
    write_all("allocated");
    return 0;
  }
  if (names(input, "flood")) {
    const std::string block(65536, 'f');
    while (std::chrono::steady_clock::now() < give_up) write_all(block);
    return 0;
  }
  if (names(input, "descriptors")) {
    write_all(std::to_string(open_descriptors()));
    return 0;
  }
  write_all(input);
  return 0;
}
