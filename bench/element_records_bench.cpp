// Reading and writing element records: a run of `<ON>` records (every kind,
// as a chapter holds them) is walked record by record, each record read into
// an element, and every element written back. Sizes 2, 4 and 8 MB show that
// the time grows linearly with the text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "document/card_element.h"
#include "document/element_kinds.h"
#include "document/tagged_text.h"

namespace lantern {
namespace {

// One card's worth of elements of every kind, numbered from `first`.
std::string CardRecords(int first) {
  std::string text;
  TextElement question(first, 40, 60, std::string(180, 'q') + "\tBR>" + std::string(60, 'r'), "48");
  TextElement answer(first + 1, 300, 200, "An answer with \tB>bold\t/B> text", "", "300");
  answer.colour = "#E0E0FF";
  answer.shape = "oval";
  ConnectElement connect(first + 2, first, first + 1, "#000000", "2");
  connect.curveDx = 12;
  connect.significance = 60;
  CircleElement circle(first + 3, first, 10, 10, "#FF0000", 2, 40, 30, "same");
  PolylineElement rectangle(first + 4, first + 1, -5, -5, "#0000FF", "1");
  rectangle.AddStep("120", "0");
  rectangle.AddStep("0", "60");
  rectangle.AddStep("-120", "0");
  rectangle.AddStep("0", "-60");
  LabelElement label(first + 5, first, 0, -20, "A label", 10, 0, "#000000");
  ImageElement picture(first + 6, first + 1, 20, 70, 80, 120, ".jpg", "Biology", "17", 3141592653u);
  LinkElement link(first + 7, first, 510, "Chemistry", 42, "Acids and bases");
  PextElement pext(first + 8, first + 1, 0, 0, ".pdf", "Biology", "18", 2718281828u);
  for (const CardElement* element : std::initializer_list<const CardElement*>{
           &question, &answer, &connect, &circle, &rectangle, &label, &picture, &link, &pext}) {
    text += element->WriteRecord();
  }
  return text;
}

std::string RecordRun(std::size_t bytes) {
  std::string text;
  for (int first = 0; text.size() < bytes; first += 10) text += CardRecords(first);
  return text;
}

// Walks every `<ON>` record, reads it into an element and writes it back.
std::string ReadAndWrite(std::string_view text, std::size_t& elements) {
  ElementList list;
  std::size_t position = 0;
  while (true) {
    FieldSpan record = FindField(text, "ON", position);
    if (!record.found) break;
    position = record.closingTag + 5;
    ElementKind kind = KindFromWord(FindField(record.value, "OT").value, ElementKind::Text);
    std::unique_ptr<CardElement> element = NewElement(kind);
    if (!element->ReadCommon(record.value) || !element->ReadSpecifics(record.value, false)) break;
    list.Append(std::move(element));
  }
  elements = list.Size();
  std::string out;
  out.reserve(text.size());
  for (const CardElement& element : list) out += element.WriteRecord();
  return out;
}

void BM_ElementRecordsReadWrite(benchmark::State& state) {
  const std::string text = RecordRun(static_cast<std::size_t>(state.range(0)) << 20);
  std::size_t elements = 0;
  if (ReadAndWrite(text, elements) != text) {
    state.SkipWithError("records did not come back unchanged");
    return;
  }
  for (auto _ : state) {
    std::string out = ReadAndWrite(text, elements);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["elements"] = static_cast<double>(elements);
}
BENCHMARK(BM_ElementRecordsReadWrite)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lantern
