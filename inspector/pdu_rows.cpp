// A gateway PDU's row: the trace's own descriptions of its time, packet and content.
#include "inspector/pdu_rows.h"

namespace lanyou::inspector {

std::vector<std::string> pdu_columns() { return {"时间", "方向", "WTP", "WSP"}; }

std::vector<std::string> pdu_row(const wsp::TracedPdu& pdu) {
  return {wsp::describe_time(pdu), pdu.direction == wsp::TraceDirection::sent ? "发出" : "收到",
          wsp::describe_packet(pdu), wsp::describe_content(pdu)};
}

}  // namespace lanyou::inspector
