// The converter's pattern table. Each pattern keeps the exact matching behaviour the passes rely
// on, letter-case, laziness and line-break quirks included; start reading at ConverterRules().
#include "conversion/converter_rules.h"

namespace lanyou::conversion {

ConverterRules::ConverterRules()
    : meta_charset(R"(<meta.*?charset=\s*([0-9a-z-]*))", "i"),
      xml_encoding(R"(encoding=['"](.*?)['"].*\?>)", "iU"),
      charset_element(R"(<charset>([a-z0-9-]+)</charset>)", "i"),
      line_breaks(R"([\n\r]+)", "i"),
      card_title_last(R"(<card[^>]+title=\s*["']?([^><"']+)["']?>)", "isU"),
      card_title_then_more(R"(<card[^>]+title=\s*["']?([^><"']+)["']?\s+[^>]*>)", "isU"),
      card_ontimer(R"(ontimer\s*=\s*["']?([^"']+)["']?)", ""),
      card_end(R"(</card>)", "isU"),
      wml_start(R"(<wml>)", "isU"),
      wml_end(R"(</wml>)", "isU"),
      // Lazy under U: a declaration ends at its own "?>", never at a later one.
      xml_declaration(R"(<\?xml(.*)\?\s*>)", "isU"),
      target_blank(R"(target\s*=\s*['"]?_blank['"]?)", "isU"),
      timer(R"(<timer.*value=["']([0-9]+)["'][^>]*>)", "isU"),
      handler_attribute(R"((ontimer|onenterforward)=\s*["']([^"']+)["'])", "isU"),
      ontimer_event_go(R"(<onevent.*type=["']ontimer["'][^>]*?>.*<go.*href=["']([^"']+)["'][^>]*>[^<]*<\/onevent>)",
                       "isU"),
      // "[^(onevent)]" is a character class: any byte but the parentheses and o, n, e, v, t.
      ontimer_event_form(R"(<onevent.*type=["']ontimer["'][^>]*>([^(onevent)]*)<go([^>]+)>(.*)<\/go>.*<\/onevent>)",
                         "isU"),
      onenterforward_event(
          R"(<onevent.*type=["']onenterforward["'][^>]*>[^<]*<go.*href\s*=\s*["']+(.*)["']+[^>]*>[^>]*</onevent>)",
          "isU"),
      back_anchor(R"(<anchor>[^<]*<prev[^>]*>(.*)</anchor>)", "isU"),
      anchor_start(R"(<anchor([^>]*?)>)", "isU"),
      anchor_end(R"(</anchor>)", "isU"),
      go_tag(R"(<go([^>]+)>)", "isU"),
      go_end(R"(</go>)", "isU"),
      carried_field(R"(<input[^>]*value\s*=\s*['"]?([^'"]+)['"]?\s*/>)", "isU") {}

const ConverterRules& rules() {
  static const ConverterRules compiled;
  return compiled;
}

}  // namespace lanyou::conversion
