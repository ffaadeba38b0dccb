// Filling the start-up options from the build settings, the environment and the command line.
// Start with from_environment.
#include "shell/startup_options.h"

#include "lanyou/build_settings.h"
#include "profile/places.h"
#include "service/routing.h"
#include "service/update_check.h"
#include "settings/app_paths.h"
#include "settings/env_or.h"

#include <glibmm/miscutils.h>

namespace lanyou::shell {

std::filesystem::path resource_dir_for(const std::filesystem::path& exe_dir) {
  std::filesystem::path dir = exe_dir;
  // For "/opt/app/bin/" the first parent_path() only drops the slash, giving "/opt/app/bin";
  // without this step the result would be "/opt/app/bin/share/lanyou" instead of
  // "/opt/app/share/lanyou".
  if (!dir.has_filename()) dir = dir.parent_path();  // a folder given with its trailing slash
  return (dir.parent_path() / "share" / "lanyou").lexically_normal();
}

std::string home_page_for(const std::string& configured) {
  std::string_view host = configured;
  if (const auto scheme = host.find("://"); scheme != std::string_view::npos) host.remove_prefix(scheme + 3);
  host = host.substr(0, host.find_first_of(":/?#"));
  constexpr std::string_view kPlaceholderDomain = ".example";
  // The suffix keeps its dot so that "myexample" does not match; the bare host "example" needs the
  // second test.
  const bool placeholder = host.ends_with(kPlaceholderDomain) || host == kPlaceholderDomain.substr(1);
  return configured.empty() || placeholder ? kStartPageUrl : configured;
}

void place_in_program_folder(StartupOptions& options, const std::filesystem::path& folder) {
  options.exe_dir = folder;
  options.settings_file = folder / settings::kSettingsFileName;
  options.watchdog.service_dir = options.exe_dir;
  options.watchdog.settings_file = options.settings_file;
}

StartupOptions from_environment(const std::string& url_argument) {
  StartupOptions options;
  options.exe_dir = settings::ExePath();
  options.settings_file = settings::settings_file_path();
  options.watchdog = service::WatchdogConfig::from_environment();
  options.routed_sites = service::RoutedSitesPattern();
  options.version_url = service::version_page_url();
  options.resource_dir = resource_dir_for(options.exe_dir);
  options.home_url = home_page_for(settings::env_or("LANYOU_HOME_URL", build_settings::kHomeUrl));
  if (!url_argument.empty()) options.home_url = url_argument;
  options.places_file = std::filesystem::path(Glib::get_user_data_dir()) / "lanyou" / profile::kPlacesFileName;
  return options;
}

}  // namespace lanyou::shell
