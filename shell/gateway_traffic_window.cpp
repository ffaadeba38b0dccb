// The gateway traffic list: one row a PDU, oldest first, refreshed from the main loop.
#include "shell/gateway_traffic_window.h"

#include "inspector/pdu_rows.h"

namespace lanyou::shell {

GatewayTrafficWindow::GatewayTrafficWindow(std::function<wsp::PduTrace*()> trace)
    : trace_(std::move(trace)), window_("WAP 网关流量", inspector::pdu_columns(), false) {
  window_.set_name("GatewayTrafficWindow");
  window_.set_default_size(900, 400);
  window_.set_actions({
      {"清空",
       [this](const std::string&) {
         if (wsp::PduTrace* trace = trace_()) trace->clear();
         refresh();
       },
       false},
      {"刷新", [this](const std::string&) { refresh(); }, false},
  });
  arrived_.connect([this] {
    refresh_pending_ = false;
    if (window_.get_visible()) refresh();
  });
}

GatewayTrafficWindow::~GatewayTrafficWindow() {
  if (followed_) followed_->unsubscribe(subscription_);
}

void GatewayTrafficWindow::refresh() {
  rows_.clear();
  if (wsp::PduTrace* trace = trace_()) {
    std::uint64_t number = 0;
    for (const wsp::TracedPdu& pdu : trace->entries()) {
      rows_.push_back({std::to_string(++number), inspector::pdu_row(pdu)});
    }
  }
  window_.set_rows(rows_);
}

void GatewayTrafficWindow::show(Gtk::Window& parent) {
  wsp::PduTrace* trace = trace_();
  if (trace != followed_) {
    if (followed_) followed_->unsubscribe(subscription_);
    followed_ = trace;
    if (trace) {
      subscription_ = trace->subscribe([this](const wsp::TracedPdu&) {
        if (!refresh_pending_.exchange(true)) arrived_.emit();
      });
    }
  }
  refresh();
  window_.set_transient_for(parent);
  window_.present();
}

}  // namespace lanyou::shell
