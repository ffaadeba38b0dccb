// ConvertTimers: a WML timer or an ontimer/onenterforward handler becomes a two-second refresh
// tag, or a form the user submits by hand, at the top of the head. Start with ConvertTimers.
#include "conversion/converter_rules.h"
#include "conversion/passes.h"
#include "conversion/text_ops.h"

namespace lanyou::conversion {
namespace {

// The form that stands in for a timer whose go task carries postfields: the user presses its
// button instead of the page submitting itself.
std::string transfer_form(std::string_view go_attributes, std::string_view go_content) {
  std::string form(kTransferFormStart);
  form += replace_ignoring_case(go_attributes, "href", "action");
  form += " >";
  form += replace_ignoring_case(go_content, "postfield", kTransferPostfield);
  form += kTransferSubmit;
  return form;
}

}  // namespace

std::string ConvertTimers(Conversion& conversion, std::string document) {
  const ConverterRules& r = rules();
  text::Matcher& matcher = conversion.matcher;
  std::string fragment;
  std::string text = std::move(document);
  if (matcher.first(r.timer, text)) {
    // With a timer, each later rule that finds something overrides the one before; the
    // document keeps its timer and handlers.
    if (auto handler = matcher.first(r.handler_attribute, text)) fragment = RefreshTag(handler->group(2));
    if (auto event = matcher.first(r.ontimer_event_go, text)) fragment = RefreshTag(event->group(1));
    if (auto event = matcher.first(r.ontimer_event_form, text); event && !event->group(2).empty()) {
      fragment = transfer_form(event->group(2), event->group(3));
    }
  } else {
    // Without a timer, the first handler attribute or onenterforward event gives the refresh,
    // and all of them leave the document.
    if (auto handler = matcher.first(r.handler_attribute, text)) {
      fragment = RefreshTag(handler->group(2));
      text = matcher.replace_all(r.handler_attribute, std::move(text), "", handler->begin());
    }
    if (auto event = matcher.first(r.onenterforward_event, text)) {
      fragment = RefreshTag(event->group(1));
      text = matcher.replace_all(r.onenterforward_event, std::move(text), "", event->begin());
    }
  }
  return InsertIntoHead(fragment, std::move(text));
}

}  // namespace lanyou::conversion
