// The converter's pattern table. Each pattern keeps the exact matching behaviour the passes rely
// on, letter-case, laziness and line-break quirks included; start reading at ConverterRules().
//
// Some patterns carry a backtracking verb or an atomic group that changes how fast they fail,
// never what they find. (*COMMIT) after an opening literal ends the search when the earliest
// candidate fails: everything after the literal may cross the rest of the page, so a later
// candidate could only try a subset of the same choices. An atomic group keeps the first way
// a part matches where a later way could only reach a subset of the same endings. (*SKIP)
// moves the next attempt past a stretch in which every start would fail the same way.
#include "conversion/converter_rules.h"

namespace lanyou::conversion {

ConverterRules::ConverterRules()
    // Once the rest of a line holds no "charset=", no "<meta" on that line can match: (*SKIP)
    // resumes the search at the line's end instead of trying each of them.
    : meta_charset(R"(<meta(?:.*?charset=\s*([0-9a-z-]*)|.*+(*SKIP)(*F)))", "i"),
      xml_encoding(R"(encoding=['"](.*?)['"].*\?>)", "iU"),
      charset_element(R"(<charset>([a-z0-9-]+)</charset>)", "i"),
      card_title_last(R"(<card[^>]+title=\s*["']?([^><"']+)["']?>)", "isU"),
      card_title_then_more(R"(<card[^>]+title=\s*["']?([^><"']+)["']?\s+[^>]*>)", "isU"),
      card_ontimer(R"(ontimer\s*=\s*["']?([^"']+)["']?)", ""),
      card_end(R"(</card>)", "isU"),
      wml_start(R"(<wml>)", "isU"),
      wml_end(R"(</wml>)", "isU"),
      // Lazy under U: a declaration ends at its own "?>", never at a later one.
      xml_declaration(R"(<\?xml(*COMMIT)(.*)\?\s*>)", "isU"),
      target_blank(R"(target\s*=\s*['"]?_blank['"]?)", "isU"),
      timer(R"(<timer(*COMMIT).*value=["']([0-9]+)["'][^>]*>)", "isU"),
      handler_attribute(R"((ontimer|onenterforward)=\s*["']([^"']+)["'])", "isU"),
      // The first go tag after the event reaches every href that a later one reaches, so the
      // search never needs to try another go tag.
      ontimer_event_go(
          R"(<onevent(*COMMIT).*type=["']ontimer["'][^>]*?>(?>.*<go).*href=["']([^"']+)["'][^>]*>[^<]*<\/onevent>)",
          "isU"),
      // "[^(onevent)]" is a character class: any byte but the parentheses and o, n, e, v, t.
      // When no "</onevent>" follows the first "</go>", none follows a later one either.
      ontimer_event_form(
          R"(<onevent(*COMMIT).*type=["']ontimer["'][^>]*>([^(onevent)]*)<go([^>]+)>(?>(.*)<\/go>).*<\/onevent>)",
          "isU"),
      // The value of the first href reaches every end that a later href's value reaches.
      onenterforward_event(
          R"(<onevent(*COMMIT).*type=["']onenterforward["'][^>]*>[^<]*<go(?>.*href\s*=\s*["'])["']*(.*)["']+[^>]*>[^>]*</onevent>)",
          "isU"),
      back_anchor(R"(<anchor>[^<]*<prev[^>]*>(*COMMIT)(.*)</anchor>)", "isU"),
      anchor_start(R"(<anchor([^>]*?)>)", "isU"),
      anchor_end(R"(</anchor>)", "isU"),
      go_tag(R"(<go([^>]+)>)", "isU"),
      go_end(R"(</go>)", "isU"),
      // A failed start skips to the tag's end: a later "<input" before it sees no other values.
      carried_field(R"(<input(?:[^>]*value\s*=\s*['"]?([^'"]+)['"]?\s*/>|[^>]*+(*SKIP)(*F)))", "isU") {}

const ConverterRules& rules() {
  static const ConverterRules compiled;
  return compiled;
}

}  // namespace lanyou::conversion
