// Fuzzes the channel's messages: the page's answers (DecodeAnswer, JSON that
// arrives from the page) and the conversions between Windows-1252 and UTF-8
// that every text on the channel goes through. The first byte chooses; the
// rest is the data.
//   0: an answer: read without a fault; a text value survives the way back
//      to the page unchanged.
//   1: any Windows-1252 text comes back unchanged from UTF-8.
//   2: any bytes read as UTF-8 give at most one byte a byte.
//   3: any text sent as an operation's argument arrives as that text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/web/channel_message.h"
#include "platform/web/windows1252.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lantern::web;
  if (size == 0) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 4) {
    case 0: {
      auto answer = DecodeAnswer(bytes);
      if (!answer) break;
      auto message = nlohmann::json::parse(bytes, nullptr, false);
      Check(message.is_object() && message["id"].get<std::uint64_t>() == answer->id);
      auto value = message.find("value");
      if (value != message.end() && value->is_string()) {
        Check(Windows1252FromUtf8(Utf8FromWindows1252(answer->value)) == answer->value);
      }
      break;
    }
    case 1:
      Check(Windows1252FromUtf8(Utf8FromWindows1252(bytes)) == bytes);
      break;
    case 2:
      Check(Windows1252FromUtf8(bytes).size() <= bytes.size());
      break;
    case 3: {
      std::string encoded = PageOperation("setHtml").Text("html", bytes).Encode(1);
      Check(encoded.find('\n') == std::string::npos);
      auto message = nlohmann::json::parse(encoded);
      Check(Windows1252FromUtf8(message["args"]["html"].get<std::string>()) == bytes);
      break;
    }
  }
  return 0;
}
