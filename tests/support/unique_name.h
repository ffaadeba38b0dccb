// A program name no other process on the machine carries, for tests that install an executable
// and then end every process of that name: they end only what they started.
#pragma once

#include <unistd.h>

#include <random>
#include <string>

namespace lanyou::test_support {

// `base` followed by "-test-", this process's identifier and a random number.
inline std::string unique_program_name(const std::string& base) {
  std::random_device random;
  return base + "-test-" + std::to_string(::getpid()) + "-" + std::to_string(random() % 1000000);
}

}  // namespace lanyou::test_support
