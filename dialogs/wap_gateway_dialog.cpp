// The WAP gateway window: a check box, the address and the mode in a fields window.
#include "dialogs/wap_gateway_dialog.h"

#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>

#include "dialogs/fields_window.h"

namespace lanyou::dialogs {

std::optional<settings::WapGatewaySetting> edit_wap_gateway(Gtk::Window& parent,
                                                            const settings::WapGatewaySetting& current) {
  FieldsWindow window("WAP 网关");
  window.set_name("WapGatewayDialog");
  Gtk::CheckButton on("经过 WAP 网关访问网页（HTTPS 网页仍然直接访问）");
  on.set_name("WapGatewayOn");
  on.set_active(current.on);
  Gtk::Entry address;
  address.set_name("WapGatewayAddress");
  address.set_placeholder_text("127.0.0.1:9201");
  address.set_text(current.address);
  Gtk::ComboBoxText mode;
  mode.set_name("WapGatewayMode");
  mode.append("session", "面向连接（WSP 会话，端口 9201）");
  mode.append("connectionless", "无连接（端口 9200）");
  // The ids passed to append, not the visible labels, carry the choice: the same "connectionless"
  // id is compared again when the result is built.
  mode.set_active_id(current.connectionless ? "connectionless" : "session");
  // The address and mode mean something only with the box ticked.
  auto follow = [&] {
    address.set_sensitive(on.get_active());
    mode.set_sensitive(on.get_active());
  };
  on.signal_toggled().connect(follow);
  // The box got its state before the handler was connected, so this first call greys out the
  // fields when the stored setting is off.
  follow();
  window.add_row(on);
  window.add_field("地址：", address);
  window.add_field("连接方式：", mode);
  if (!window.run(parent)) return std::nullopt;
  std::string typed = address.get_text();
  // Text of blanks alone becomes empty here; the next line then finds npos, and npos + 1 wraps to
  // 0, which erases nothing more.
  typed.erase(0, typed.find_first_not_of(" \t"));
  typed.erase(typed.find_last_not_of(" \t") + 1);
  // The address and mode come back even with the box unticked.
  return settings::WapGatewaySetting{on.get_active(), typed, mode.get_active_id() == "connectionless"};
}

}  // namespace lanyou::dialogs
