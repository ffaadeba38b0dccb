// The "WAP 网关" window of the 工具 menu: whether pages are fetched through a WAP gateway, its
// address and its mode. Start with edit_wap_gateway.
#pragma once

#include <gtkmm/window.h>

#include <optional>

#include "settings/wap_gateway_setting.h"

namespace lanyou::dialogs {

// Shows the fields over `parent`; returns them as edited after "确定", nothing after "取消" or
// the close box. The address is returned as typed, blanks around it dropped; the caller checks it.
std::optional<settings::WapGatewaySetting> edit_wap_gateway(Gtk::Window& parent,
                                                            const settings::WapGatewaySetting& current);

}  // namespace lanyou::dialogs
