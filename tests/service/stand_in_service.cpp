// A stand-in for the companion service in tests: it only waits, so tests can find, kill and
// relaunch it by name. It ends by itself after a minute, so a leaked copy never lingers.
#include <unistd.h>

int main() {
  for (int i = 0; i < 60; ++i) ::sleep(1);
  return 0;
}
