// The WAP gateway's PDUs as rows of a table, one row a PDU: when it passed, which way, the
// packet with its TID and flags, and what it carries. The 工具 menu's traffic window and the
// inspector's 网关 view both show them so. Start with pdu_row.
#pragma once

#include "wsp/pdu_trace.h"

#include <string>
#include <vector>

namespace lanyou::inspector {

// The captions of the columns pdu_row fills.
std::vector<std::string> pdu_columns();
std::vector<std::string> pdu_row(const wsp::TracedPdu& pdu);

}  // namespace lanyou::inspector
