// Cards for the study tests: a question (textbox 0) and, for each connect,
// an answer textbox 2i-1 and the connect 2i from the question to it, so the
// connects are numbered 2, 4, 6, ...
#pragma once

#include <memory>
#include <string>

#include "document/chapter.h"
#include "document/element_kinds.h"

namespace lantern::testing {

inline Card* AddStudyCard(Chapter& chapter, const std::string& number, int connects,
                          const std::string& question = "Question") {
  auto card = std::make_unique<Card>();
  card->number = number;
  card->elements.Append(std::make_unique<TextElement>(0, 20, 30, question));
  for (int i = 1; i <= connects; ++i) {
    card->elements.Append(std::make_unique<TextElement>(2 * i - 1, 300, 60 * i, "Answer " + std::to_string(i)));
    card->elements.Append(std::make_unique<ConnectElement>(2 * i, 0, 2 * i - 1));
  }
  return chapter.AddCard(std::move(card));
}

inline ConnectElement& ConnectOf(Card& card, int number) {
  return static_cast<ConnectElement&>(*FindElement(card.elements, number));
}

inline TextElement& TextboxOf(Card& card, int number) {
  return static_cast<TextElement&>(*FindElement(card.elements, number));
}

}  // namespace lantern::testing
