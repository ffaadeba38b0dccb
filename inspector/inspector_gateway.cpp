// The inspector's 网关 view: the PDUs of the exchange that fetched the deck through the WAP
// gateway, as the gateway traffic window shows them, or a line saying the deck did not come
// through one.
#include "inspector/inspector_window.h"

namespace lanyou::inspector {

void InspectorWindow::build_gateway_view() {
  add_summary(gateway_page_, gateway_summary_);
  gateway_page_.pack_start(gateway_pdus_, Gtk::PACK_EXPAND_WIDGET);
  views_.append_page(gateway_page_, "网关");
}

void InspectorWindow::refresh_gateway(const std::optional<filter::WmlExchange>& exchange) {
  if (!exchange || exchange->gateway.empty()) {
    gateway_summary_.set_text("此页面未经 WAP 网关");
    gateway_pdus_.set_rows({});
    return;
  }
  // The trace is bounded: a deck fetched long ago may have no PDUs left in it.
  const std::vector<wsp::TracedPdu> pdus =
      wsp::exchange_for(pdus_ ? pdus_() : std::vector<wsp::TracedPdu>{}, exchange->url);
  gateway_summary_.set_text(
      "经 WAP 网关 " + exchange->gateway + "获取，" +
      (pdus.empty() ? std::string("网关流量记录中已没有它的 PDU") : std::to_string(pdus.size()) + " 个 PDU"));
  std::vector<TextRow> rows;
  rows.reserve(pdus.size());
  for (const wsp::TracedPdu& pdu : pdus) rows.push_back(pdu_row(pdu));
  gateway_pdus_.set_rows(std::move(rows));
}

}  // namespace lanyou::inspector
