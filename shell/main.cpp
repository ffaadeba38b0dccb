// The executable `lanyou`: its command line is read here, everything else happens in
// program_entry. Start reading at shell/Project1.cpp.
#include <iostream>

#include "settings/command_line.h"
#include "shell/Project1.h"

namespace {

constexpr lanyou::settings::ProgramUsage kUsage{
    .name = "lanyou",
    .synopsis = "[URL]",
    .description =
        "A tabbed web browser for WAP sites: WML pages are shown as a phone showed them.\n"
        "Opens URL (or the home page) in its first tab; while the browser runs, opens URL in a new\n"
        "tab of the running browser and ends at once.\n\n"
        "  -h, --help     print this help and exit\n"
        "      --version  print the version and exit\n",
    .max_operands = 1,
};

}  // namespace

int main(int argc, char** argv) {
  if (auto status = lanyou::settings::read_command_line(argc, argv, kUsage, std::cout, std::cerr).exit_status) {
    return *status;
  }
  return lanyou::shell::program_entry(argc, argv);
}
