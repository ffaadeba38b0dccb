// The WAP gateway setting from the 工具 menu: the dialog, the settings file, the running filter.
#include "shell/fmMain.h"

#include "dialogs/wap_gateway_dialog.h"
#include "filter/wap_gateway.h"
#include "settings/wap_gateway_setting.h"

#include <exception>

namespace lanyou::shell {

void TForm1::edit_wap_gateway() {
  settings::IniFile file(options_.settings_file);
  const auto edited = dialogs::edit_wap_gateway(*this, settings::read_wap_gateway_setting(file));
  if (!edited) return;
  const std::optional<filter::WapGateway> gateway = filter::gateway_of(*edited);
  if (edited->on && !gateway) {
    StatusBar1.set_text("WAP 网关地址无效：" + edited->address + "（应为“主机”或“主机:端口”），设置没有改变");
    return;
  }
  // A setting that cannot be written still holds for this run.
  std::string unsaved;
  try {
    settings::write_wap_gateway_setting(file, *edited);
  } catch (const std::exception& error) {
    g_debug("the WAP gateway setting was not written: %s", error.what());
    unsaved = "；设置文件无法写入，只在本次运行有效";
  }
  if (filter_) filter_->set_wap_gateway(gateway);
  StatusBar1.set_text((gateway ? "网页将经过 WAP 网关 " + filter::wap_gateway_address(*gateway) +
                                     (gateway->connectionless ? "（无连接）获取" : "（面向连接）获取")
                               : std::string("网页将直接获取，不经过 WAP 网关")) +
                      unsaved);
}

}  // namespace lanyou::shell
