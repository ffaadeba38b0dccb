#include "tests/support/machine_time.h"

#include <unistd.h>

#include <fstream>
#include <string>

namespace lanyou::test_support {

double machine_busy_milliseconds() {
  // The first line sums all processors: user nice system idle iowait irq softirq steal, in ticks.
  std::ifstream stat("/proc/stat");
  std::string label;
  stat >> label;
  double busy = 0;
  for (int field = 0; field < 8; ++field) {
    double ticks = 0;
    stat >> ticks;
    const bool ours = field != 3 && field != 4 && field != 7;  // not idle, iowait or stolen by the host
    if (ours) busy += ticks;
  }
  return 1000.0 * busy / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int online_processors() { return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)); }

double throughput_ceiling(double direct_seconds, double route_machine_ms) {
  return direct_seconds / (route_machine_ms / 1000 / online_processors());
}

}  // namespace lanyou::test_support
