// The push inbox's list: one row a message, opening one marks it read.
#include "shell/push_inbox_window.h"

namespace lanyou::shell {

PushInboxWindow::PushInboxWindow(std::function<wsp::PushListener*()> listener,
                                 std::function<void(const std::string&)> open_url)
    : listener_(std::move(listener)),
      open_url_(std::move(open_url)),
      window_("推送收件箱", {"状态", "消息", "地址"}, false) {
  window_.set_name("PushInboxWindow");
  window_.set_actions({
      {"打开",
       [this](const std::string& key) {
         wsp::PushListener* listener = listener_();
         if (!listener) return;
         for (const auto& entry : listener->entries()) {
           if (std::to_string(entry.id) != key) continue;
           listener->mark_read(entry.id);
           if (!entry.message.href.empty()) open_url_(entry.message.href);
         }
         refresh();
       }},
      {"刷新", [this](const std::string&) { refresh(); }, false},
  });
}

void PushInboxWindow::refresh() {
  std::vector<dialogs::ListRow> rows;
  if (wsp::PushListener* listener = listener_()) {
    for (const auto& entry : listener->entries()) {
      const bool loading = entry.message.kind == wsp::PushKind::service_loading;
      rows.push_back({std::to_string(entry.id),
                      {entry.read ? "已读" : "未读", loading ? std::string("（服务加载）") : entry.message.text,
                       entry.message.href}});
    }
  } else {
    rows.push_back({"", {"", "没有开启推送接收（设置文件中的 PushListen）", ""}});
  }
  window_.set_rows(rows);
}

void PushInboxWindow::show(Gtk::Window& parent) {
  refresh();
  window_.set_transient_for(parent);
  window_.present();
}

}  // namespace lanyou::shell
