// What the browser needs to know before its window shows: folders, the settings file, the
// watchdog, the home page, and test knobs. The window learns its environment only from here, so
// tests hand in their own. Start with StartupOptions; from_environment fills it for a real run.
#pragma once

#include "service/watchdog.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace lanyou::shell {

struct StartupOptions {
  // The program's folder: the companion service is launched from here.
  std::filesystem::path exe_dir;
  // The settings file: the user-agent preset, and the heartbeat left for the companion service.
  std::filesystem::path settings_file;
  // The watchdog's companion address, probe target, service folder and settings file, and the
  // companion's file name, which the start-up's launch from exe_dir uses too.
  service::WatchdogConfig watchdog;
  // The routed-sites pattern; routed sites go to the watchdog's companion address.
  std::string routed_sites;
  // The version page that the update check asks at start.
  std::string version_url;
  // The folder of style sheets and images served to pages under the resource scheme.
  std::filesystem::path resource_dir;
  // The first tab's address: the maker's WAP home page, or the address given on the command line.
  std::string home_url;
  // Keeps cookies and caches in memory only (tests); otherwise under the XDG data and cache homes.
  bool ephemeral_web_data = false;
  // The places database (bookmarks, history, the last session); empty: a temporary one for this
  // run alone (tests).
  std::filesystem::path places_file;
  // The watchdog's period.
  std::chrono::milliseconds netchk_interval{10000};
};

// The built-in start page, served from the program's resource folder.
inline constexpr const char* kStartPageUrl = "lanyou-res:///start/index.html";

// The first tab's page for a configured home URL: the URL itself, or the start page when the
// home is the build's placeholder (a host under the reserved ".example" domain, which never
// resolves) or nothing at all.
std::string home_page_for(const std::string& configured);

// The options of a real run: the executable's folder and the settings file that belongs to it,
// the installed (or built) resource folder, the watchdog's configuration from the build settings
// and the environment, and the home page from the build settings or LANYOU_HOME_URL, or
// `url_argument` when it is given.
StartupOptions from_environment(const std::string& url_argument);

// Runs the window as if the program lay in `folder`: the companion service is launched from
// there, and the settings file (the watchdog's too) is the one in it. Tests and benchmarks hand
// in a temporary folder, so that no companion is found and no real settings are touched.
void place_in_program_folder(StartupOptions& options, const std::filesystem::path& folder);

// The resource folder that belongs to a program in `exe_dir`: "../share/lanyou" beside it, as
// both the install and the build tree lay it out.
std::filesystem::path resource_dir_for(const std::filesystem::path& exe_dir);

}  // namespace lanyou::shell
