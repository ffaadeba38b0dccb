// helper_path: the running executable's folder and the relative path the build works out.
#include "filter/helper_path.h"

#include "settings/app_paths.h"

namespace lanyou::filter {

std::filesystem::path helper_path(std::string_view name) {
  return (settings::ExePath() / LANYOU_HELPER_FROM_BIN / name).lexically_normal();
}

}  // namespace lanyou::filter
