// The messages of the channel between the program and its page.
//
// Program to page: an operation is one server-sent event whose data is
//   {"id": 7, "op": "setTitle", "args": {"title": "<APP>Print"}}
// and the page answers it with a POST of
//   {"id": 7, "ok": true, "value": "..."}
// Texts travel as UTF-8 inside JSON; the program's side holds Windows-1252,
// so texts are converted on the way out and the answer's value on the way in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace lantern::web {

class PageOperation {
 public:
  explicit PageOperation(std::string name) : name_(std::move(name)) {}

  // A text argument, given in Windows-1252.
  PageOperation& Text(const std::string& key, std::string_view windows1252);
  PageOperation& Flag(const std::string& key, bool value);
  PageOperation& Number(const std::string& key, long long value);
  // A list of texts, each given in Windows-1252.
  PageOperation& Texts(const std::string& key, const std::vector<std::string>& windows1252);

  const std::string& name() const { return name_; }
  const nlohmann::json& args() const { return args_; }
  // The event data for operation number id.
  std::string Encode(uint64_t id) const;

 private:
  std::string name_;
  nlohmann::json args_ = nlohmann::json::object();
};

struct PageAnswer {
  uint64_t id = 0;
  bool ok = false;
  std::string value;  // Windows-1252; empty when the answer had none
};

// Reads a page's answer; no value when it is not a well-formed answer.
std::optional<PageAnswer> DecodeAnswer(std::string_view json);

}  // namespace lantern::web
