// The helper's result in the push listener's terms.
#include "filter/push_decoder.h"

namespace lanyou::filter {

wsp::PushDecoder push_decoder(std::filesystem::path helper) {
  // The returned function owns its copy of the helper path, so it can outlive this call.
  return [helper = std::move(helper)](std::string_view wbxml) -> std::variant<std::string, std::string> {
    auto decoded = decode_wbxml_apart(wbxml, helper);
    if (auto* error = std::get_if<deck::WbxmlError>(&decoded)) {
      // Both alternatives are strings, so they must be built by index: 1 for the failure's reason,
      // 0 for the decoded text.
      return std::variant<std::string, std::string>(std::in_place_index<1>, std::move(error->reason));
    }
    return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(std::get<std::string>(decoded)));
  };
}

}  // namespace lanyou::filter
