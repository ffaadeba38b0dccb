// Tests of the heartbeat: the digest construction and its own table, the time number and its
// rounding, the two writes and the companion's check. Start at DigestConstructionIsMd5.
#include "service/heartbeat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace lanyou::service {
namespace {

// The published MD5 table, derived here from its definition: floor(|sin(i + 1)| * 2^32).
RoundConstants published_md5_constants() {
  RoundConstants table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    // The angle is i + 1 radians, and the absolute value is needed because the sine turns negative
    // from i = 3 on. A whole number of radians above zero never gives a sine of exactly 1, so the
    // product stays below 2^32 and the cast fits. For i = 0, sin(1) = 0.84147 gives 3614090360,
    // which is 0xd76aa478.
    table[i] = static_cast<std::uint32_t>(std::floor(std::fabs(std::sin(static_cast<double>(i + 1))) * 4294967296.0));
  }
  return table;
}

std::string standard_md5_hex(std::string_view text) {
  return DigestToHex(md5_construction(text, published_md5_constants()));
}

TEST(HeartbeatDigestTest, DigestConstructionIsMd5) {
  // The test suite of RFC 1321: with the published table the construction is MD5 itself.
  const std::pair<const char*, const char*> vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  // The lengths also exercise the padding. 62 characters plus the marker byte and the 8-byte
  // length make 71, more than one 64-byte block, so the padding spills into a second; the
  // 80-character text fills a block with message bytes alone.
  for (const auto& [text, hex] : vectors) {
    SCOPED_TRACE(text);
    EXPECT_EQ(standard_md5_hex(text), hex);
  }
}

TEST(HeartbeatDigestTest, HeartbeatDigestHasFixedValuesUnlikeMd5) {
  // Pinned values of our own table (checked against an independent implementation); the
  // companion service must compute exactly these.
  const std::pair<const char*, const char*> pinned[] = {
      {"", "53bd938bc5d54bbf4004899fe0465293"},
      {"0", "fe7bce1d926b144b80832939fcf5704e"},
      {"1700000000", "81842b42c15fc163a719c00bf065111e"},
      {"-1", "dbfbbd647739049c4dfcfc40d8416fd3"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "90cd8b6151a47635cafa625c898d7b24"},
  };
  for (const auto& [text, hex] : pinned) {
    SCOPED_TRACE(text);
    EXPECT_EQ(DigestToHex(HeartbeatDigest(text)), hex);
    EXPECT_NE(DigestToHex(HeartbeatDigest(text)), standard_md5_hex(text));
  }
  EXPECT_NE(kHeartbeatRoundConstants, published_md5_constants());
}

TEST(HeartbeatDigestTest, DigestToHexWritesHighHalfByteFirstInLowerCase) {
  // Sixteen zero bytes must still give 32 digits, so a leading zero in a byte may not be dropped.
  EXPECT_EQ(DigestToHex(Digest{}), std::string(32, '0'));
  const Digest digest{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
  EXPECT_EQ(DigestToHex(digest), "0123456789abcdeffedcba9876543210");
}

TEST(HeartbeatTest, LocalUnixSecondsRoundsHalvesToEven) {
  // 1/256 of a day is exactly 337.5 seconds, so these inputs hold exact halves.
  const std::pair<LocalDateTime, std::int64_t> cases[] = {
      {25569.0, 0},
      {25569.5, 43200},
      {25569.0 + 1.0 / 256, 338},   // 337.5
      {25569.0 + 3.0 / 256, 1012},  // 1012.5
      {25569.0 - 1.0 / 256, -338},  // -337.5
      {25569.0 - 3.0 / 256, -1012},
      {25568.75, -21600},
      {45292.5, 1704110400},  // 2024-01-01 12:00 local
  };
  // Day 25569 is second 0. Since 1/256 is a power of two, the sums are exact doubles and the
  // halves reach the rounding undisturbed. 1012.5 is the telling case: rounding halves away from
  // zero would give 1013, while 337.5 becomes 338 under both rules.
  for (const auto& [t, seconds] : cases) {
    SCOPED_TRACE(t);
    EXPECT_EQ(LocalUnixSeconds(t), seconds);
  }
}

TEST(HeartbeatTest, LocalNowCountsTheLocalWallClockAsIfItWereUtc) {
  const char* old_tz = std::getenv("TZ");
  // The text is copied because setenv may invalidate the pointer from getenv. Afterwards old_tz
  // serves only to tell an unset TZ from an empty one.
  const std::string saved = old_tz ? old_tz : "";
  ::setenv("TZ", "CST-8", 1);  // eight hours east of UTC, no daylight saving
  ::tzset();
  const std::int64_t before = std::time(nullptr);
  const std::int64_t local = LocalUnixSeconds(local_now());
  const std::int64_t after = std::time(nullptr);
  // TZ belongs to the whole process, so it is put back for later tests; a variable that was unset
  // is removed, not set to an empty text.
  old_tz ? ::setenv("TZ", saved.c_str(), 1) : ::unsetenv("TZ");
  ::tzset();
  EXPECT_GE(local, before + 8 * 3600);
  // The extra second allows for rounding: a reading at 10.6 s rounds up to 11, while time() still
  // reports 10.
  EXPECT_LE(local, after + 8 * 3600 + 1);
}

// A clock that gives the listed readings in turn.
LocalClock readings(std::vector<LocalDateTime> readings) {
  // The position is shared, so copies of the clock continue one sequence instead of each starting
  // again at the first reading.
  auto next = std::make_shared<std::size_t>(0);
  // at() throws once the list is used up, so a caller that takes more readings than listed fails
  // the test.
  return [readings, next] { return readings.at((*next)++); };
}

TEST(HeartbeatTest, WriteHeartbeatWritesTimeThenTheDigestOfASecondReading) {
  test_support::TempDir folder;
  const auto path = folder.path() / "settings.ini";
  folder.write("settings.ini", "[setting]\nUAID=3\n");
  settings::IniFile file(path);

  const LocalDateTime noon = 45292.5;  // 1704110400
  WriteHeartbeat(file, readings({noon, noon}));
  const std::string hex = DigestToHex(HeartbeatDigest("1704110400"));
  // Comparing the whole file also shows that UAID survives and that TIME stands before TIMED.
  EXPECT_EQ(folder.read("settings.ini"), "[setting]\nUAID=3\nTIME=1704110400\nTIMED=" + hex + "\n");
  EXPECT_NE(hex, standard_md5_hex("1704110400"));

  // A second boundary between the readings: the digest belongs to the next second.
  WriteHeartbeat(file, readings({noon, noon + 1.0 / 86400}));
  // TIME keeps the first reading and TIMED the digest of the second, one second later.
  // CheckHeartbeatTellsFreshFromMissingForgedAndStale below accepts exactly such a pair as fresh.
  EXPECT_EQ(file.read("setting", "TIME", ""), "1704110400");
  EXPECT_EQ(file.read("setting", "TIMED", ""), DigestToHex(HeartbeatDigest("1704110401")));
}

TEST(HeartbeatTest, AReaderNeverSeesATimeWithoutItsDigest) {
  test_support::TempDir folder;
  settings::IniFile file(folder.path() / "settings.ini");
  // Each heartbeat lies 100 s after the last, so a new time beside an old digest is a forgery.
  std::atomic<int> written{0};
  std::atomic<bool> stop{false};
  // The first heartbeat is written before the thread starts, so the reader has a complete pair
  // from its first check on.
  WriteHeartbeat(file, readings({45292.5, 45292.5}));
  std::thread writer([&] {
    for (int i = 1; !stop; ++i) {
      const LocalDateTime t = 45292.5 + i * 100.0 / 86400;
      // Both readings are equal, so each finished heartbeat matches its own digest. A mixed pair
      // would hold, say, 1704110500 beside the digest of 1704110400, far outside the one second a
      // digest may run ahead.
      WriteHeartbeat(file, readings({t, t}));
      ++written;
    }
  });
  int forged = 0;
  while (written < 200) {
    // Only forged results are counted; a missing or stale one would pass unnoticed here.
    if (check_heartbeat(file, 1704110400, 1'000'000'000) == HeartbeatState::forged) ++forged;
  }
  // The writer loops until this flag is set, so it must come before the join.
  stop = true;
  writer.join();
  EXPECT_EQ(forged, 0);
}

TEST(HeartbeatTest, CheckHeartbeatTellsFreshFromMissingForgedAndStale) {
  const std::string now_digest = DigestToHex(HeartbeatDigest("1000"));
  struct Case {
    const char* name;
    std::string file;  // empty: no file
    std::int64_t now;
    HeartbeatState expected;
  };
  // The digest may belong to TIME or to the second after it, not to the one before: 999 with the
  // digest of 1000 is fresh, 1001 with the same digest is forged. With a limit of 60, an age of 60
  // is still fresh and 61 is stale, and a TIME 100 seconds ahead is stale too.
  const Case cases[] = {
      {"same second", "[setting]\nTIME=1000\nTIMED=" + now_digest + "\n", 1000, HeartbeatState::fresh},
      {"digest of the next second", "[setting]\nTIME=999\nTIMED=" + now_digest + "\n", 1010, HeartbeatState::fresh},
      {"at the age limit", "[setting]\nTIME=1000\nTIMED=" + now_digest + "\n", 1060, HeartbeatState::fresh},
      {"no file", "", 1000, HeartbeatState::missing},
      {"no digest", "[setting]\nTIME=1000\n", 1000, HeartbeatState::missing},
      {"time not a number", "[setting]\nTIME=10x\nTIMED=" + now_digest + "\n", 1000, HeartbeatState::missing},
      {"standard md5", "[setting]\nTIME=1000\nTIMED=" + standard_md5_hex("1000") + "\n", 1000, HeartbeatState::forged},
      {"digest of another second", "[setting]\nTIME=1001\nTIMED=" + now_digest + "\n", 1001, HeartbeatState::forged},
      {"too old", "[setting]\nTIME=1000\nTIMED=" + now_digest + "\n", 1061, HeartbeatState::stale},
      {"far in the future", "[setting]\nTIME=1000\nTIMED=" + now_digest + "\n", 900, HeartbeatState::stale},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir folder;
    const auto path = folder.path() / "settings.ini";
    if (!c.file.empty()) folder.write("settings.ini", c.file);
    EXPECT_EQ(check_heartbeat(settings::IniFile(path), c.now, 60), c.expected);
  }
}

TEST(HeartbeatTest, WrittenHeartbeatChecksFresh) {
  test_support::TempDir folder;
  settings::IniFile file(folder.path() / "settings.ini");
  WriteHeartbeat(file);
  // The current time must come from local_now as well, because heartbeats count local wall-clock
  // seconds; plain time() would be off by the zone's offset.
  EXPECT_EQ(check_heartbeat(file, LocalUnixSeconds(local_now()), 60), HeartbeatState::fresh);
}

}  // namespace
}  // namespace lanyou::service
