/*
 * Builds the JSON of an operation and reads the JSON of its answer. The adding methods each store
 * one argument and return the operation, so calls can be chained before Encode; a key given twice
 * keeps the later value.
 */
#include "platform/web/channel_message.h"

#include "platform/web/windows1252.h"

namespace lantern::web {

PageOperation& PageOperation::Text(const std::string& key, std::string_view windows1252) {
  args_[key] = Utf8FromWindows1252(windows1252);
  return *this;
}

PageOperation& PageOperation::Flag(const std::string& key, bool value) {
  args_[key] = value;
  return *this;
}

PageOperation& PageOperation::Number(const std::string& key, long long value) {
  args_[key] = value;
  return *this;
}

PageOperation& PageOperation::Texts(const std::string& key, const std::vector<std::string>& windows1252) {
  nlohmann::json list = nlohmann::json::array();
  for (const std::string& text : windows1252) list.push_back(Utf8FromWindows1252(text));
  args_[key] = std::move(list);
  return *this;
}

// The id is passed in rather than stored, so the operation itself stays unchanged by encoding.
std::string PageOperation::Encode(uint64_t id) const {
  nlohmann::json message = {{"id", id}, {"op", name_}, {"args", args_}};
  return message.dump();
}

std::optional<PageAnswer> DecodeAnswer(std::string_view json) {
  // With exceptions turned off, malformed JSON comes back as a discarded value, tested next.
  auto message = nlohmann::json::parse(json, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return std::nullopt;
  auto id = message.find("id");
  auto ok = message.find("ok");
  // An id of -1 or 7.0 is refused, as is an "ok" of 1.
  if (id == message.end() || !id->is_number_unsigned() || ok == message.end() || !ok->is_boolean()) {
    return std::nullopt;
  }
  PageAnswer answer;
  answer.id = id->get<uint64_t>();
  answer.ok = ok->get<bool>();
  if (auto value = message.find("value"); value != message.end() && !value->is_null()) {
    if (value->is_string()) {
      answer.value = Windows1252FromUtf8(value->get<std::string>());
    } else if (value->is_boolean() || value->is_number()) {
      // Booleans and numbers become their JSON text: true gives "true", 12 gives "12".
      answer.value = value->dump();
    } else {
      return std::nullopt;
    }
  }
  return answer;
}

}  // namespace lantern::web
