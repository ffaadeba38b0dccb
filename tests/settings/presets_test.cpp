// Tests of the presets: UserAgentFor on a real settings file, the start-up read and its number parse.
// Start at UserAgentForGivesPresetsAndRecordsTheNumber.
#include "settings/presets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "tests/support/temp_dir.h"

namespace lanyou::settings {
namespace {

// Checks which user agent and label a preset number gives, and which number is left in the
// settings file, both when a preset is chosen and when the stored number is read at start-up. The
// current label and user agent are read without passing a file: they are state that outlives a
// call and carries over from case to case and from test to test. That is why the order of the rows
// in the first table matters and why other tests first set a known state.
const std::string kNokia = "NokiaN90-1/3.0535.4.3 Series60/2.8 Profile/MIDP-2.0 Configuration/CLDC-1.1";
const std::string kSony = "SonyEricssonM600i/R100 Profile/MIDP-2.0 Configuration/CLDC-1.1";
const std::string kPc =
    "Mozilla/4.0 (compatible; MSIE 8 expand lanyoubrowser 1.0; Windows NT 6.1; Trident/4.0; SLCC2; "
    ".NET CLR 2.0.50727; .NET CLR 3.5.30729; .NET CLR 3.0.30729; Media Center PC 6.0)";

TEST(PresetsTest, UserAgentForGivesPresetsAndRecordsTheNumber) {
  struct Case {
    int number;
    std::string user_agent;
    // Numbers without a preset give the Nokia text but leave the label alone, so the shown label
    // can belong to an earlier choice.
    const char* label;  // nullptr: the label stays as it was
  };
  // The order is part of the test. 7 comes right after 2 and must keep the label of 2; -2 and 7 at
  // the end must keep the label of 6.
  const Case cases[] = {
      {-2, kNokia, nullptr},
      {0, kNokia, nullptr},
      {1, kNokia, "诺基亚手机"},
      {2, "Opera/9.80 (Series 60; Opera Mini/5.1.22784/22.394; U; en) Presto/2.5.25 Version/10.54", "HTC安卓手机"},
      {7, kNokia, nullptr},
      {3, kSony, "索尼爱立信"},
      {4,
       "Mozilla/5.0 (iPhone; U; CPU like Mac OS X; en) AppleWebKit/420+ (KHTML, like Gecko) Version/3.0 "
       "Mobile/1A543a Safari/419.3",
       "苹果IPHONE"},
      {5, "Mozilla/5.0(iPad; U; CPU iPhone OS 3_2 like Mac OS X; en-us) AppleWebKit/531.21.10", "苹果IPAD"},
      {6, kPc, "岚柚浏览器(电脑)"},
      {-2, kNokia, nullptr},
      {7, kNokia, nullptr},
  };
  test_support::TempDir folder;
  const auto path = folder.path() / "settings.ini";
  // The comment line and the starting UAID=5 show that an existing line is replaced and the rest
  // of the file survives.
  folder.write("settings.ini", "; kept\n[setting]\nUAID=5\n");
  IniFile file(path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    // Taken before the call, because the expected label of a row with nullptr is whatever was
    // current until then, including what an earlier test left.
    const std::string label_before = CurrentPresetLabel();
    EXPECT_EQ(UserAgentFor(file, c.number), c.user_agent);
    EXPECT_EQ(CurrentPresetLabel(), c.label ? std::string(c.label) : label_before);
    // The number is stored as it was given, even when no preset belongs to it: 7 leaves UAID=7,
    // not the number of the Nokia preset.
    EXPECT_EQ(folder.read("settings.ini"), "; kept\n[setting]\nUAID=" + std::to_string(c.number) + "\n");
  }
}

// The number is written before the label changes. If the write throws, the label still matches the
// last choice that was saved.
TEST(PresetsTest, FailedWriteEndsUserAgentForBeforeTheLabelChanges) {
  test_support::TempDir folder;
  IniFile good(folder.path() / "settings.ini");
  // Sets a known label first. Number 6 has a different one, so a label changed too early would
  // show below.
  UserAgentFor(good, 3);
  folder.write("plain", "x");
  IniFile unwritable(folder.path() / "plain" / "settings.ini");
  EXPECT_THROW(UserAgentFor(unwritable, 6), std::system_error);
  EXPECT_EQ(CurrentPresetLabel(), "索尼爱立信");
}

// The start-up read also writes: the number it settled on is put back in plain decimal form.
TEST(PresetsTest, StartupReadSetsTheCurrentUserAgentAndNormalisesTheNumber) {
  struct Case {
    const char* file;  // nullptr: no settings file
    std::string user_agent;
    const char* stored_after;
  };
  // `06` is stored as 6, while unusable text falls back to 1. The number must fit an int:
  // 2147483648 is one too large and becomes 1, but -2147483648 just fits and is kept. A leading
  // plus or a trailing letter makes the whole text unusable.
  const Case cases[] = {
      {"[setting]\nUAID=3\n", kSony, "3"},
      {"[setting]\nUAID=06\n", kPc, "6"},
      {"[setting]\nUAID = 6 \n", kPc, "6"},
      {"[setting]\nUAID=-2\n", kNokia, "-2"},
      {"[setting]\nUAID=7\n", kNokia, "7"},
      {nullptr, kNokia, "1"},
      {"[setting]\nTIME=1\n", kNokia, "1"},
      {"[setting]\nUAID=\n", kNokia, "1"},
      {"[setting]\nUAID=abc\n", kNokia, "1"},
      {"[setting]\nUAID=6x\n", kNokia, "1"},
      {"[setting]\nUAID=+6\n", kNokia, "1"},
      {"[setting]\nUAID=2147483648\n", kNokia, "1"},
      {"[setting]\nUAID=-2147483648\n", kNokia, "-2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    test_support::TempDir folder;
    const auto path = folder.path() / "settings.ini";
    if (c.file) folder.write("settings.ini", c.file);
    IniFile file(path);
    // Many rows expect the same Nokia text, so the value of the row before is cleared; otherwise a
    // read that set nothing could pass.
    set_current_user_agent("");
    load_current_user_agent(file);
    EXPECT_EQ(CurrentUserAgent(), c.user_agent);
    EXPECT_EQ(file.read("setting", "UAID", "<none>"), c.stored_after);
  }
}

// A folder at the settings path: the start-up read gives the first preset and throws nothing.
TEST(PresetsTest, StartupReadOfAFolderGivesTheFirstPreset) {
  test_support::TempDir folder;
  std::filesystem::create_directory(folder.path() / "settings.ini");
  IniFile file(folder.path() / "settings.ini");
  set_current_user_agent("");
  EXPECT_NO_THROW(load_current_user_agent(file));
  EXPECT_EQ(CurrentUserAgent(), kNokia);
}

// The start-up read sets the label too, without a call to UserAgentFor.
TEST(PresetsTest, StoredThreeShowsSonyEricssonLabel) {
  test_support::TempDir folder;
  folder.write("settings.ini", "[setting]\nUAID=3\n");
  IniFile file(folder.path() / "settings.ini");
  load_current_user_agent(file);
  EXPECT_EQ(CurrentPresetLabel(), "索尼爱立信");
}

// A user agent as a tab sends it names its preset, and so its device's screen: the phones' and
// the tablet's pixels times 1.25, none for the PC.
TEST(PresetsTest, AUserAgentNamesItsPresetAndItsScreen) {
  const struct {
    std::string user_agent;
    int number;  // 0: no preset
    int width, height;
  } cases[] = {
      {kNokia, 1, 440, 520},
      {kSony, 3, 300, 400},
      {"Mozilla/5.0(iPad; U; CPU iPhone OS 3_2 like Mac OS X; en-us) AppleWebKit/531.21.10", 5, 960, 1280},
      {kPc, kPcPresetNumber, 0, 0},
      {kNokia + " ", 0, 0, 0},
      {"", 0, 0, 0},
  };
  for (const auto& c : cases) {
    const Preset* preset = preset_for_user_agent(c.user_agent);
    if (c.number == 0) {
      EXPECT_EQ(preset, nullptr) << c.user_agent;
      continue;
    }
    ASSERT_NE(preset, nullptr) << c.user_agent;
    EXPECT_EQ(preset, preset_numbered(c.number));
    EXPECT_EQ(preset->screen_width, c.width) << preset->label;
    EXPECT_EQ(preset->screen_height, c.height) << preset->label;
  }
  EXPECT_EQ(preset_numbered(0), nullptr);
  EXPECT_EQ(preset_numbered(7), nullptr);
}

}  // namespace
}  // namespace lanyou::settings
