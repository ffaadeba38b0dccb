// Push messages announced from the main loop, and the question an execute-high one asks.
#include "shell/push_alerts.h"

#include <giomm/notification.h>
#include <gtkmm/application.h>

namespace lanyou::shell {

PushAlerts::PushAlerts(Gtk::Window& window, Hooks hooks) : window_(window), hooks_(std::move(hooks)) {
  wake_.connect([this] {
    std::vector<wsp::InboxEntry> arrived;
    {
      std::lock_guard lock(mutex_);
      arrived.swap(waiting_);
    }
    for (const wsp::InboxEntry& entry : arrived) announce(entry);
  });
}

void PushAlerts::arrived(const wsp::InboxEntry& entry) {
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back(entry);
  }
  wake_.emit();
}

std::string PushAlerts::notice(const wsp::InboxEntry& entry) {
  const wsp::PushMessage& message = entry.message;
  if (message.kind == wsp::PushKind::service_loading) return "新推送（服务加载）：" + message.href;
  return "新推送消息：" + (message.text.empty() ? message.href : message.text);
}

void PushAlerts::announce(const wsp::InboxEntry& entry) {
  const std::string line = notice(entry);
  if (hooks_.tell) hooks_.tell(line + "（工具 → 推送收件箱）");
  if (auto application = window_.get_application(); application && !application->get_id().empty()) {
    auto notification = Gio::Notification::create("岚柚浏览器");
    notification->set_body(line);
    application->send_notification("push-" + std::to_string(entry.id), notification);
  }
  if (entry.message.action == wsp::PushAction::execute_high) confirm_loading(entry);
}

void PushAlerts::confirm_loading(const wsp::InboxEntry& entry) {
  question_ = std::make_unique<Gtk::MessageDialog>(window_, "推送的服务加载要打开这个地址：", false,
                                                   Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, false);
  question_->set_name("PushLoadingQuestion");
  question_->set_title("服务加载");
  question_->set_secondary_text(entry.message.href + "\n\n是否打开？");
  question_->add_button("不打开", Gtk::RESPONSE_REJECT);
  question_->add_button("打开", Gtk::RESPONSE_ACCEPT);
  question_->signal_response().connect([this, id = entry.id, href = entry.message.href](int response) {
    if (response == Gtk::RESPONSE_ACCEPT) {
      if (hooks_.mark_read) hooks_.mark_read(id);
      if (hooks_.open_url) hooks_.open_url(href);
    }
    question_->hide();
  });
  question_->show();
}

}  // namespace lanyou::shell
