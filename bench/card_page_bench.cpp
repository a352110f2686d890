// Writing card pages: cards of 10, 100 and 1,000 elements (textboxes, connects
// and decorations) in editing and testing mode, the page handed back as text.
// The time should grow linearly with the number of elements.
//
// The elements draw stand-in fragments of the size of real ones (a textbox
// about 900 bytes with its load-time height fix, a connect 450, a circle 350),
// so that the figures measure the writer itself: the frame, the element loop,
// the testing script and the on-load script.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "cardview/card_page_writer.h"
#include "document/card.h"
#include "document/card_element.h"

namespace lantern {
namespace {

class SizedElement final : public CardElement {
 public:
  SizedElement(ElementKind kind, std::int32_t elementNumber, std::size_t size) : CardElement(kind), size_(size) {
    number = elementNumber;
  }
  bool RenderHtml(const ElementList& /*card*/, PageMode /*mode*/, std::string& page) override {
    page += "\r\n<DIV>\r\n<v:rect id=\"text";
    page += std::to_string(number);
    page.append(size_, 'x');
    page += "</v:rect>\r\n</DIV>\r\n";
    if (IsText()) {
      std::string fix = "text" + std::to_string(number) + ".style.height=(textdiv" + std::to_string(number) +
                        ".clientHeight+15);\r\n ";
      page.insert(page.find("ONLOAD=\"") + 8, fix);
    }
    return true;
  }
  std::string GetObjectSpecifics(const ElementList& /*card*/, std::string_view name) const override {
    if (name == "text") return "A question about the \tb>cell\t/b> and its parts";
    if (name == "TestingTF") return number % 2 ? "t" : "f";
    return {};
  }

 private:
  std::size_t size_;
};

// Every four elements: two textboxes joined by a connect, and a circle on the first.
void FillCard(Card& card, int elements) {
  for (int number = 1; number <= elements; ++number) {
    int place = (number - 1) % 4;
    ElementKind kind = place < 2 ? ElementKind::Text : place == 2 ? ElementKind::Connect : ElementKind::Circle;
    std::size_t size = kind == ElementKind::Text ? 800 : kind == ElementKind::Connect ? 450 : 350;
    auto element = std::make_unique<SizedElement>(kind, number, size);
    if (kind == ElementKind::Connect) {
      element->from = number - 2;
      element->to = number - 1;
    } else if (kind == ElementKind::Circle) {
      element->owner = number - 3;
    }
    card.elements.Append(std::move(element));
  }
}

void WritePage(benchmark::State& state, std::int32_t studyMode) {
  Card card;
  FillCard(card, static_cast<int>(state.range(0)));
  PageSettings settings;
  settings.programFolder = "/tmp/";
  CardPageWriter writer(settings);
  std::string page;
  CardPageRequest request;
  request.studyMode = studyMode;
  request.output = &page;
  for (auto _ : state) {
    writer.Write(card, request);
    benchmark::DoNotOptimize(page.data());
  }
  state.SetComplexityN(state.range(0));
  state.counters["page_bytes"] = static_cast<double>(page.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

void BM_CardPageEditing(benchmark::State& state) { WritePage(state, 1); }
void BM_CardPageTesting(benchmark::State& state) { WritePage(state, 2); }

BENCHMARK(BM_CardPageEditing)->Arg(10)->Arg(100)->Arg(1000)->Complexity(benchmark::oN);
BENCHMARK(BM_CardPageTesting)->Arg(10)->Arg(100)->Arg(1000)->Complexity(benchmark::oN);

}  // namespace
}  // namespace lantern
