// The whole machine's processor time, for benchmarks that move data between processes on
// loopback: much of that work is the kernel's, done in whichever process happens to send or
// receive, so no single process's own time shows what a route really costs.
#pragma once

namespace lanyou::test_support {

// Milliseconds all processors together have spent busy (every process and the kernel) since
// boot, read from /proc/stat; the resolution is the kernel's clock tick, usually 10 ms.
double machine_busy_milliseconds();

// How many processors the machine has online.
int online_processors();

// The most a route could reach of a direct fetch's throughput if every processor were busy all
// the time: the direct fetch's wall-clock time over the route's machine time spread across all
// processors. A relay on loopback adds a second hop's kernel work to the direct fetch's, so
// this bounds what any relay can reach on the machine.
double throughput_ceiling(double direct_seconds, double route_machine_ms);

}  // namespace lanyou::test_support
