// The card commands that move, draw, delete and decorate, change the whole
// card, answer tests, open links and files, and those that wait for windows
// of later parts of the program.
#include <algorithm>
#include <memory>

#include "cardview/card_commands.h"
#include "cardview/command_args.h"
#include "cardview/title_message.h"
#include "cardview/view_ctrl.h"
#include "document/card.h"
#include "document/chapter.h"
#include "document/element_fragments.h"
#include "document/element_kinds.h"
#include "document/file_object_store.h"
#include "document/string_helpers.h"
#include "document/tagged_text.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/shell.h"
#include "platform/ui.h"
#include "study/test_scheduler.h"

namespace lantern {

using namespace command_args;

namespace {

// Carries out the commands that change the open card: the arguments are parsed and checked, the
// card's elements are changed, a snapshot is usually taken, and the view is brought up to date by
// a redraw, a refresh or a short fast message. Pictures, lines and the like store their position
// as an offset from the textbox that owns them, so moving a textbox carries them along and
// changing the owner means recomputing the offset. Finished drawings wait in the view's title
// until CollectDrawing turns them into elements, using the subject textbox, pen and tool held in
// c_. Commands that use the scheduler hand it the current chapter and card before calling it.
bool IsDecoration(ElementKind kind) { return kind != ElementKind::Text && kind != ElementKind::Connect; }

// The textbox whose frame holds the point, other than `except`; null when none.
const CardElement* TextboxAt(const Card& card, std::int32_t x, std::int32_t y, std::int32_t except) {
  for (const CardElement& element : card.elements) {
    if (!element.IsText() || element.number == except) continue;
    const auto& box = static_cast<const TextElement&>(element);
    // All four edges count as inside: a box at x 100 that is 200 points wide holds x from 100 to
    // 300. Where textboxes overlap, the first one in card order is returned.
    if (x >= box.x && x <= box.x + box.WidthPoints() && y >= box.y && y <= box.y + box.LayoutHeight()) return &box;
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- moving

void CardCommands::MoveElement(std::string_view word, std::string_view args) {
  if (!HaveCard()) return;
  // The arguments are "x*y*number", optionally led by "target#": "7#120*80*12" moves element 12 to
  // 120, 80 with element 7 named as the target. A target that is present but unreadable is
  // refused, not treated as missing.
  std::optional<std::int32_t> target;
  std::string_view rest = args;
  if (std::size_t hash = args.find('#'); hash != std::string_view::npos) {
    target = Number(args.substr(0, hash));
    if (!target) {
      Refuse(word, "not an element number", args);
      return;
    }
    rest = args.substr(hash + 1);
  }
  std::vector<std::string_view> parts = Split(rest, '*');
  std::optional<PagePoint> point = PointArgs(parts, 0);
  CardElement* element = parts.size() > 2 ? ElementArg(word, parts[2]) : nullptr;
  if (!point || !element) {
    Refuse(word, "position or element missing", args);
    return;
  }
  if (element->Kind() == ElementKind::Connect) {
    auto* connect = static_cast<ConnectElement*>(element);
    // Each end of a connect stays bound to its own textbox, so the target has to be one of the two
    // it already joins. Without a target it would be unknown which end to move.
    if (!target || (*target != connect->from && *target != connect->to)) {
      ShowMessage("Cannot move this connect to a different Text");
      Redraw();
      return;
    }
    const CardElement* box = FindTextbox(c_.card->elements, *target);
    std::int32_t height = 0, width = 0;
    const PagePoint centre = box->GetCentre(c_.card->elements, height, width);
    // An end is stored as its distance from the centre of its textbox: with the centre at 200, 150
    // and the click at 230, 140 the offsets are 30 and -10. The "from" end is tested first, so a
    // connect with both ends on one textbox moves its base end.
    if (*target == connect->from) {
      connect->baseDx = point->x - centre.x;
      connect->baseDy = point->y - centre.y;
    } else {
      connect->endDx = point->x - centre.x;
      connect->endDy = point->y - centre.y;
    }
    Snapshot();
    Redraw();
    return;
  }
  if (element->IsText()) {
    if (Editing()) EndEditing();
    // The step has to be taken before the new position is stored, because the loop over the owned
    // objects below still needs it.
    const std::int32_t dx = point->x - element->x, dy = point->y - element->y;
    element->x = point->x;
    element->y = point->y;
    FastMessage message;
    message.Element("text" + std::to_string(element->number)).Point("XPos", point->x, point->y);
    std::string text = message.Text();
    for (CardElement& owned : c_.card->elements) {
      if (!IsDecoration(owned.Kind()) || owned.owner != element->number) continue;
      // The offsets of owned objects are relative to the textbox, which has already moved, so
      // standing still takes the opposite step: a box going 30 to the right needs its objects
      // moved by -30. Their place on the page is unchanged, so they are left out of the message.
      if (c_.moveRelative) {
        owned.MoveBy(-dx, -dy);  // stays where it was on the page
        continue;
      }
      text += "<E>" + std::string(KindWord(owned.Kind())) + std::to_string(owned.number) + "</E>";
      // A polyline writes its own position update; the other kinds are sent only the step the
      // textbox made.
      if (owned.Kind() == ElementKind::Polyline) {
        owned.AppendPositionUpdate(c_.card->elements, text);
      } else {
        text += "<dx>" + std::to_string(dx) + "</dx><dy>" + std::to_string(dy) + "</dy>";
      }
    }
    AppendConnectsOf(text, element->number);
    text += "<InitUnselect>t</InitUnselect>";
    // This path updates the view with the fast message alone and returns, where the other kinds of
    // element end in a redraw.
    Snapshot();
    SendFast(text);
    return;
  }
  // A decoration may be dropped on its own textbox but not on another one. A target number that
  // belongs to no textbox does not stop the move.
  if (target && FindTextbox(c_.card->elements, *target) && *target != element->owner) {
    ShowMessage("Cannot Move this Object Over a TextBox", "Information");
    Redraw();
    return;
  }
  // The redraw is done even when MoveTo reports no change, so that the view shows the card as it
  // is stored; only a real change gets a snapshot.
  if (element->MoveTo(c_.card->elements, point->x, point->y, true)) Snapshot();
  Redraw();
}

void CardCommands::MoveElementDragged(std::string_view word, std::string_view args) {
  if (!HaveCard()) return;
  std::vector<std::string_view> parts = Split(args, '*');
  std::optional<PagePoint> point = PointArgs(parts, 0);
  CardElement* element = parts.size() > 2 ? ElementArg(word, parts[2]) : nullptr;
  if (!point || !element) {
    Refuse(word, "position or element missing", args);
    return;
  }
  const ElementKind kind = element->Kind();
  if (kind == ElementKind::Text) {
    // The finished edit gets a snapshot of its own before MoveElement takes another one for the
    // move. The arguments are rebuilt without a "#", so MoveElement sees no target.
    if (Editing()) {
      EndEditing();
      Snapshot();
    }
    MoveElement(word, std::to_string(point->x) + "*" + std::to_string(point->y) + "*" + std::to_string(element->number));
    return;
  }
  if (kind == ElementKind::Connect) {
    Refuse(word, "a connect is moved by its ends", args);
    return;
  }
  bool moved = false;
  // For these two kinds the numbers are a distance and not a position, so they are scaled and
  // added: a drag of 40 by -20 pixels moves the element by 30 by -15 points. With no drop position
  // known, the test for a textbox underneath is left to the other kinds.
  if (kind == ElementKind::Polyline || kind == ElementKind::Label) {
    // Drawn lines report the drag distance in pixels.
    moved = element->MoveBy(point->x * 3 / 4, point->y * 3 / 4);
  } else {
    // The owner is left out of the search, because a decoration may lie over its own textbox.
    const CardElement* over = TextboxAt(*c_.card, point->x, point->y, element->owner);
    if (over) {
      ShowMessage("Cannot Move this Object Over a TextBox", "Information");
      Redraw();
      return;
    }
    moved = element->MoveTo(c_.card->elements, point->x, point->y, true);
  }
  if (moved) Snapshot();
  Redraw();
}

namespace {

// The pixel frame "l*t*w*h" in points.
std::optional<PageRect> FrameArgs(const std::vector<std::string_view>& parts, std::size_t first) {
  if (parts.size() < first + 4) return std::nullopt;
  std::optional<std::int32_t> l = Coordinate(parts[first]), t = Coordinate(parts[first + 1]),
                              w = Coordinate(parts[first + 2]), h = Coordinate(parts[first + 3]);
  // Left and top may be negative, but a negative width or height would turn the frame inside out
  // and is refused.
  if (!l || !t || !w || !h || *w < 0 || *h < 0) return std::nullopt;
  PageRect rect;
  rect.left = *l * 3 / 4;
  rect.top = *t * 3 / 4;
  // The sum is scaled as a whole so that rounding happens once: left 1 and width 3 give 4 * 3 / 4
  // = 3, while scaling them separately would give 0 + 2 = 2.
  rect.right = (*l + *w) * 3 / 4;
  rect.bottom = (*t + *h) * 3 / 4;
  return rect;
}

// The pointers refer to elements the card still owns, so they hold only until those elements are
// removed.
std::vector<CardElement*> Selected(Card& card, const PageRect& rect) {
  std::vector<CardElement*> selected;
  for (CardElement& element : card.elements) {
    if (element.IsInside(card.elements, rect)) selected.push_back(&element);
  }
  return selected;
}

}  // namespace

void CardCommands::MoveSelection(std::string_view word, std::string_view args) {
  if (!HaveCard()) return;
  std::vector<std::string_view> parts = Split(args, '*');
  std::optional<PagePoint> point = PointArgs(parts, 0);
  std::optional<PageRect> rect = FrameArgs(parts, 2);
  if (!point || !rect) {
    Refuse(word, "position or frame missing", args);
    return;
  }
  std::vector<CardElement*> selected = Selected(*c_.card, *rect);
  if (selected.empty()) return;
  // The step runs from the upper left corner of the frame, not of any element, so the selection
  // keeps its arrangement.
  const std::int32_t dx = point->x - rect->left, dy = point->y - rect->top;
  auto isSelected = [&](std::int32_t number) {
    return std::any_of(selected.begin(), selected.end(), [&](CardElement* e) { return e->number == number; });
  };
  // A selected decoration whose textbox is also selected is skipped, since the textbox carries it
  // and a second step would move it twice as far. A decoration outside the selection is stepped
  // back when its textbox moves, so it keeps its place on the page. Connects are left alone
  // because their ends are stored relative to the textboxes.
  for (CardElement* element : selected) {
    if (element->IsText()) {
      element->x += dx;
      element->y += dy;
      for (CardElement& owned : c_.card->elements) {
        if (IsDecoration(owned.Kind()) && owned.owner == element->number && !isSelected(owned.number)) {
          owned.MoveBy(-dx, -dy);
        }
      }
    } else if (IsDecoration(element->Kind()) && !isSelected(element->owner)) {
      element->MoveBy(dx, dy);
    }
  }
  Snapshot();
  Redraw();
}

void CardCommands::MoveAllImages(std::string_view word, std::string_view args) {
  if (!HaveCard()) return;
  std::vector<std::string_view> parts = Split(args, '*');
  std::optional<PagePoint> point = PointArgs(parts, 0);
  TextElement* box = parts.size() > 2 ? TextboxArg(word, parts[2]) : nullptr;
  if (!point || !box) {
    Refuse(word, "position or textbox missing", args);
    return;
  }
  // The owned objects keep their places among each other; their upper left
  // corner goes to the click.
  bool any = false;
  std::int32_t left = 0, top = 0;
  for (const CardElement& owned : c_.card->elements) {
    if (!IsDecoration(owned.Kind()) || owned.owner != box->number) continue;
    // The first owned object sets the starting minimum; beginning from 0 would give a wrong corner
    // when every offset is positive. Any kind of decoration counts here, not just pictures.
    left = any ? std::min(left, owned.x) : owned.x;
    top = any ? std::min(top, owned.y) : owned.y;
    any = true;
  }
  if (!any) return;
  // The smallest offsets are taken off so that the corner of the group lands on the point: with
  // the box at 100, the click at 160 and the leftmost offset 20, dx is 40, and that object ends at
  // offset 60, which is 160 on the page.
  const std::int32_t dx = point->x - box->x - left, dy = point->y - box->y - top;
  for (CardElement& owned : c_.card->elements) {
    if (IsDecoration(owned.Kind()) && owned.owner == box->number) owned.MoveBy(dx, dy);
  }
  Snapshot();
  Redraw();
}

void CardCommands::ResizeImage(std::string_view word, std::string_view args) {
  if (!HaveCard()) return;
  std::vector<std::string_view> parts = Split(args, '*');
  CardElement* element = parts.size() > 2 ? c_.card->FindElement(Number(parts[2]).value_or(-1)) : nullptr;
  if (!element || element->Kind() != ElementKind::Image) {
    Refuse(word, "no such picture", args);
    ShowMessage("error 18238");
    return;
  }
  // An element was found, so there are at least three parts and both indexes exist. The
  // coordinates are only checked here; Resize is given their text.
  if (!Coordinate(parts[0]) || !Coordinate(parts[1])) {
    Refuse(word, "position far off the card", args);
    return;
  }
  if (static_cast<ImageElement*>(element)->Resize(c_.card->elements, std::string(parts[0]) + "*" + std::string(parts[1]))) {
    Snapshot();
  }
  Redraw();
}

void CardCommands::Resizing(std::string_view word, std::string_view args) {
  // The arguments start with an eight-character handle name followed directly by "x*y*number", as
  // in "ResizeBR300*200*12". Anything shorter than the handle is dropped silently, which also
  // keeps the substr calls below in range.
  if (!HaveCard() || args.size() < 8) return;
  const std::string_view handle = args.substr(0, 8);
  if (handle != "ResizeTL" && handle != "ResizeTR" && handle != "ResizeBL" && handle != "ResizeBR") {
    Refuse(word, "not a resize handle", args);
    return;
  }
  std::vector<std::string_view> parts = Split(args.substr(8), '*');
  CardElement* element = parts.size() > 2 ? c_.card->FindElement(Number(parts[2]).value_or(-1)) : nullptr;
  if (!element || element->Kind() != ElementKind::Image || !Coordinate(parts[0]) || !Coordinate(parts[1])) {
    Refuse(word, "no such picture or position", args);
    return;
  }
  auto* picture = static_cast<ImageElement*>(element);
  if (!picture->Resize(c_.card->elements, std::string(handle) + std::string(parts[0]) + "*" + std::string(parts[1]))) {
    return;
  }
  // Unlike ResizeImage, this takes no snapshot and marks the chapter as changed directly.
  if (c_.chapter) c_.chapter->modified = true;
  // The picture's x and y are offsets, but the message needs page positions, so the textbox
  // position is added. When the owner has no position, the new size stays on the card and nothing
  // is sent.
  std::optional<PagePoint> origin = BoxPosition(*c_.card, picture->owner);
  if (!origin) return;
  SendFast(FastMessage()
               .Element("ImageBF" + std::to_string(picture->number))
               .Item("Resize", std::to_string(origin->x + picture->x) + "*" + std::to_string(origin->y + picture->y) +
                                   "*" + std::to_string(picture->width) + "*" + std::to_string(picture->height))
               .Text());
}

// ---------------------------------------------------------------- drawing

void CardCommands::CollectDrawing() {
  if (!c_.view || !c_.card) return;
  std::string title = c_.view->GetTitle(false);
  // The title is first read with false and is asked for again with true only once it is known to
  // be neither page text nor one of the program's own messages. Those are left for whoever they
  // are meant for.
  if (title.empty() || title.starts_with("<H>") || title.starts_with(kTitleCommandMark) ||
      title.starts_with(kFastMessageMark)) {
    return;
  }
  c_.view->GetTitle(true);
  if (title.starts_with("*")) return;
  // A title that ends right after a point lacks the closing tag of its last line; adding it lets
  // NextField read that line like the others.
  if (title.ends_with("</Y>")) title += "</Polyline>";
  bool added = false;
  for (std::size_t at = 0;;) {
    NextFieldResult field = NextField(title, at);
    if (field.after == kNoPosition) break;
    at = field.after;
    if (field.tag == "S") {
      // The subject applies to the lines that follow it in the title, so the order of the fields
      // matters. An unreadable number leaves the earlier subject in force.
      if (std::optional<std::int32_t> subject = Number(field.value)) c_.subject = std::to_string(*subject);
      continue;
    }
    if (field.tag != "Polyline") continue;
    std::optional<PagePoint> origin = BoxPosition(*c_.card, Number(c_.subject).value_or(-1));
    std::optional<std::int32_t> sx = Coordinate(ReadField(field.value, "sX"));
    std::optional<std::int32_t> sy = Coordinate(ReadField(field.value, "sY"));
    if (!origin || !sx || !sy) {
      Refuse("FINISHEDPOLYLINE", "no subject textbox or start point", field.value);
      continue;
    }
    // The start is stored relative to the textbox, while the points in the title are page
    // positions. Tool 'A' gives the line an open arrowhead.
    auto line = std::make_unique<PolylineElement>(c_.card->NextElementNumber(), Number(c_.subject).value_or(-1),
                                                  *sx - origin->x, *sy - origin->y, c_.penColour, c_.penWidth, "",
                                                  c_.graphicTool == 'A' ? "Open" : "");
    std::int32_t previousX = *sx, previousY = *sy;
    bool good = true;
    for (std::size_t p = 0;;) {
      NextFieldResult px = NextField(field.value, p);
      if (px.after == kNoPosition) break;
      p = px.after;
      // Fields other than X are passed over, but an X must be followed at once by its Y. One bad
      // point drops the whole line, because the line joins the card only after the loop has
      // finished well.
      if (px.tag != "X") continue;
      NextFieldResult py = NextField(field.value, p);
      std::optional<std::int32_t> x = Coordinate(px.value);
      std::optional<std::int32_t> y = py.tag == "Y" ? Coordinate(py.value) : std::nullopt;
      if (!x || !y) {
        good = false;
        break;
      }
      p = py.after;
      // Points are kept as steps from the one before: a start at x 100 followed by 110 and 125
      // gives steps of 10 and 15.
      line->AddStep(std::to_string(*x - previousX), std::to_string(*y - previousY));
      previousX = *x;
      previousY = *y;
    }
    if (!good) {
      Refuse("FINISHEDPOLYLINE", "a point far off the card", field.value);
      continue;
    }
    c_.card->elements.Append(std::move(line));
    added = true;
  }
  // Only the changed mark is set here; taking a snapshot is left to callers such as
  // FinishPolyline.
  if (added && c_.chapter) c_.chapter->modified = true;
}

void CardCommands::StartAddGraphic(std::string_view word, std::string_view args) {
  if (!HaveCard()) return;
  EndEditing();
  TextElement* box = TextboxArg(word, args);
  if (!box) {
    Redraw();
    return;
  }
  // The subject is set before CollectDrawing runs, so a waiting line that names no textbox of its
  // own goes to this one.
  c_.subject = std::to_string(box->number);
  c_.studyMode = 5;
  CollectDrawing();
  SendFast(FastMessage().Item("StartAddGraphic", "t").Text());
}

void CardCommands::FinishAddGraphic(std::string_view, std::string_view) {
  if (!HaveCard()) return;
  // The drawing has to be collected before the tool is reset, because CollectDrawing looks at the
  // tool to decide on the arrowhead.
  CollectDrawing();
  c_.studyMode = 1;
  c_.graphicTool = '0';
  Refresh();
}

void CardCommands::FinishPolyline(std::string_view, std::string_view) {
  if (!HaveCard()) return;
  CollectDrawing();
  Refresh();
  Snapshot();
}

void CardCommands::FinishShape(std::string_view word, std::string_view args) {
  if (!HaveCard()) return;
  // Waiting lines are collected first, which may also change c_.subject, so the subject is read
  // only afterwards.
  CollectDrawing();
  std::optional<std::int32_t> sx, sy, fx, fy;
  if (auto v = Tagged(args, "sX")) sx = Coordinate(*v);
  if (auto v = Tagged(args, "sY")) sy = Coordinate(*v);
  if (auto v = Tagged(args, "fX")) fx = Coordinate(*v);
  if (auto v = Tagged(args, "fY")) fy = Coordinate(*v);
  std::optional<PagePoint> origin = BoxPosition(*c_.card, Number(c_.subject).value_or(-1));
  // fX and fY are the extent of the shape, not its far corner, hence the refusal of negative
  // values.
  if (!sx || !sy || !fx || !fy || *fx < 0 || *fy < 0 || !origin) {
    Refuse(word, "shape or subject textbox missing", args);
    return;
  }
  const std::int32_t owner = Number(c_.subject).value_or(-1);
  const std::string fill = c_.graphicTool == 'F' ? c_.penColour : "";
  if (word == "FINISHEDCIRCLE") {
    c_.card->elements.Append(std::make_unique<CircleElement>(c_.card->NextElementNumber(), owner, *sx - origin->x,
                                                             *sy - origin->y, c_.penColour,
                                                             std::max(1, ParseInt(c_.penWidth)), *fx + 1, *fy + 1, fill));
    c_.graphicTool = 'C';
  } else {
    auto rect = std::make_unique<PolylineElement>(c_.card->NextElementNumber(), owner, *sx + 1 - origin->x,
                                                  *sy - origin->y, c_.penColour, c_.penWidth, fill);
    // The four steps add up to zero, so the outline closes on its start: an extent of 40 by 20
    // gives 40 right, 21 down, 40 left and 21 up.
    rect->AddStep(std::to_string(*fx), "0");
    rect->AddStep("0", std::to_string(*fy + 1));
    rect->AddStep(std::to_string(-*fx), "0");
    rect->AddStep("0", std::to_string(-(*fy + 1)));
    c_.card->elements.Append(std::move(rect));
  }
  Snapshot();
  Refresh();
}

void CardCommands::AddArrow(std::string_view word, std::string_view args) {
  CardElement* element = ElementArg(word, args);
  if (!element) return;
  if (element->Kind() == ElementKind::Polyline) {
    static_cast<PolylineElement*>(element)->endArrow = "Open";
  } else {
    ShowMessage("Can only add arrowheads to lines you have drawn", "Info");
  }
  Snapshot();
  Redraw();
}

void CardCommands::Fill(std::string_view word, std::string_view args) {
  CardElement* element = ElementArg(word, args);
  if (!element) return;
  std::string* fill = nullptr;
  if (element->Kind() == ElementKind::Polyline) fill = &static_cast<PolylineElement*>(element)->fillColour;
  if (element->Kind() == ElementKind::Circle) fill = &static_cast<CircleElement*>(element)->fillColour;
  // The command is a switch: a shape without a fill takes the current pen colour, and a filled one
  // loses its fill.
  if (fill) {
    *fill = fill->empty() ? c_.penColour : "";
  } else {
    ShowMessage("Fill only available for shapes such as drawn lines", "Problem");
  }
  Snapshot();
  Redraw();
}

// ---------------------------------------------------------------- deleting

void CardCommands::DeleteElement(std::string_view word, std::string_view args) {
  CardElement* element = ElementArg(word, args);
  if (!element) return;
  if (Editing()) EndEditing();
  if (word == "DELETEELEMENTALL") {
    if (ShowMessage("Are you SURE you wish to \nDELETE ALL OF THE LINES/DRAWING FOR THIS OBJECT ??", "",
                    Buttons::YesNo, Icon::Question) != Answer::Yes) {
      return;
    }
    // The command can be given on a textbox or on one of its objects; both lead to the same owner.
    // The number is copied because the element itself may be among those removed. Pictures, links
    // and attached files stay.
    const std::int32_t owner = element->IsText() ? element->number : element->owner;
    c_.card->elements.RemoveIf([owner](const CardElement& e) {
      return e.owner == owner &&
             (e.Kind() == ElementKind::Polyline || e.Kind() == ElementKind::Circle || e.Kind() == ElementKind::Label);
    });
  } else {
    if (element->IsText()) {
      // The last textbox cannot be deleted, so a card always keeps one to own its other elements.
      std::size_t textboxes = 0;
      for (const CardElement& e : c_.card->elements) textboxes += e.IsText() ? 1 : 0;
      if (textboxes < 2) {
        Refuse(word, "the card's only textbox", args);
        return;
      }
    }
    c_.card->elements.Remove(element);
    // Its connects and decorations go with it.
    c_.card->Validate();
  }
  Snapshot();
  Redraw();
}

void CardCommands::SelectCommand(std::string_view word, std::string_view args) {
  if (!HaveCard() || args.size() < 4) return;
  // The code is exactly four characters, so "Del " includes its space. "Del 40*40*200*100" deletes
  // what lies inside the frame from 30, 30 to 180, 105 in points.
  const std::string_view code = args.substr(0, 4);
  std::optional<PageRect> rect = FrameArgs(Split(args.substr(4), '*'), 0);
  if (!rect) {
    Refuse(word, "frame missing", args);
    return;
  }
  std::vector<CardElement*> selected = Selected(*c_.card, *rect);
  if (selected.empty()) return;
  if (code != "Del ") {
    NotAvailable(code == "Edit" ? "Editing several elements" : "The clipboard", "");
    return;
  }
  const std::size_t textboxes = static_cast<std::size_t>(
      std::count_if(c_.card->elements.begin(), c_.card->elements.end(), [](const CardElement& e) { return e.IsText(); }));
  const std::size_t selectedTextboxes = static_cast<std::size_t>(
      std::count_if(selected.begin(), selected.end(), [](const CardElement* e) { return e->IsText(); }));
  // The selected textboxes are a subset of the card's, so an equal count means none would be left.
  // With three on the card, two may go.
  if (selectedTextboxes >= textboxes) {
    Refuse(word, "a card keeps at least one textbox", args);
    return;
  }
  for (CardElement* element : selected) c_.card->elements.Remove(element);
  // Validate has to wait until the loop is done: it drops connects and decorations that lost their
  // textbox, and some of those may still be waiting in the selection as pointers.
  c_.card->Validate();
  Snapshot();
  Redraw();
}

void CardCommands::PutBehind(std::string_view word, std::string_view args) {
  CardElement* element = ElementArg(word, args);
  if (!element) return;
  // The head of the list keeps its place and the chosen element goes directly after it: A, B, C, D
  // with D chosen becomes A, D, B, C. Ownership passes through the unique_ptr, so the element is
  // never destroyed on the way.
  CardElement* first = c_.card->elements.Head();
  if (element == first) {
    ShowMessage("This is the first Text, and must always be on top", "Must be on top");
    return;
  }
  std::unique_ptr<CardElement> taken = c_.card->elements.Unlink(element);
  c_.card->elements.InsertAfter(first, std::move(taken));
  Snapshot();
  Redraw();
}

void CardCommands::Reassociate(std::string_view word, std::string_view args) {
  if (!HaveCard()) return;
  std::vector<std::string_view> parts = Split(args, '*');
  TextElement* owner = TextboxArg(word, parts[0]);
  CardElement* subject = parts.size() > 1 ? ElementArg(word, parts[1]) : nullptr;
  if (!owner || !subject || subject == owner) return;
  // The position of the old owner must be read before the owner number is overwritten. A move from
  // a box at x 100 to one at 300 shifts the offset by -200. If the old owner has no position, the
  // offset is kept as it is.
  auto handOver = [&](CardElement& element) {
    std::optional<PagePoint> from = BoxPosition(*c_.card, element.owner);
    if (from) element.MoveBy(from->x - owner->x, from->y - owner->y);  // keeps its place on the page
    element.owner = owner->number;
  };
  const auto kind = static_cast<std::int32_t>(subject->Kind());
  // This range test depends on the order of ElementKind: a kind placed between Polyline and Pext
  // can change owner without further code.
  if (kind >= static_cast<std::int32_t>(ElementKind::Polyline) && kind <= static_cast<std::int32_t>(ElementKind::Pext)) {
    handOver(*subject);
  } else if (subject->IsText()) {
    for (CardElement& element : c_.card->elements) {
      if (IsDecoration(element.Kind()) && element.owner == subject->number) handOver(element);
    }
    // Once its objects are handed over, the holding textbox is no longer needed. At the head of
    // the list it is renumbered to 0 instead of removed, so the card keeps its first element.
    if (subject->number == kHoldingTextbox) {
      if (subject == c_.card->elements.Head()) {
        subject->number = 0;
      } else {
        c_.card->elements.Remove(subject);
      }
      c_.card->Validate();
    }
  } else {
    ShowMessage("Cannot change ownership of other than drawn lines");
  }
  c_.subject.clear();
  Snapshot();
  Redraw();
}

// ---------------------------------------------------------------- the whole card

void CardCommands::BackgroundColour(std::string_view, std::string_view) {
  if (!HaveCard()) return;
  EndEditing();
  std::string colour = PickColour(c_.card->backgroundColour.empty() ? "#FFFFFF" : c_.card->backgroundColour);
  if (colour.empty()) return;  // cancelled: the card keeps its colour
  colour = ToLower(colour);
  // White is stored as an empty colour, the same as a card that never had one set. The colour was
  // put in lower case first, so "#FFFFFF" matches as well.
  c_.card->backgroundColour = colour == "white" || colour == "#ffffff" ? "" : colour;
  Snapshot();
  Redraw();
}

void CardCommands::ConnectVisibility(std::string_view, std::string_view) {
  if (!HaveCard()) return;
  EndEditing();
  const bool visible = ShowMessage("Press 'YES' to have all connects made VISIBLE.\n\nPress 'NO' to have all connects "
                                   "made INVISIBLE.",
                                   "2 Options", Buttons::YesNo, Icon::Question) == Answer::Yes;
  for (CardElement& element : c_.card->elements) {
    if (element.Kind() != ElementKind::Connect) continue;
    auto& connect = static_cast<ConnectElement&>(element);
    // Width "0" is what makes a connect invisible, and setting it discards the connect's own
    // width. Showing them again gives those at "0" the current connect width, while connects that
    // were already visible keep theirs.
    if (!visible) connect.lineWidth = "0";
    else if (connect.lineWidth == "0") connect.lineWidth = c_.connectWidth;
  }
  Snapshot();
  Redraw();
}

void CardCommands::MoveRelativeToggle(std::string_view, std::string_view) {
  if (!HaveCard()) return;
  EndEditing();
  // The flag is the reverse of the YES answer: true means the objects stay where they are when
  // their textbox moves, which is how MoveElement reads it.
  c_.moveRelative = ShowMessage("Press 'YES' to have the lines, and drawings and images move WITH THE TEXTBOX.\n\n"
                                "Press 'NO' for NO MOVEMENT of the elements associated with the textbox",
                                "", Buttons::YesNo, Icon::Question) != Answer::Yes;
  if (c_.host) c_.host->SettingsChanged();
  Redraw();
}

void CardCommands::CardWeighting(std::string_view word, std::string_view args) {
  if (!HaveCard()) return;
  EndEditing();
  if (!c_.scheduler) {
    NotAvailable(word, args);
    return;
  }
  c_.scheduler->chapter = c_.chapter;
  c_.scheduler->card = c_.card;
  // A snapshot is taken only when the scheduler reports that the weight was set.
  if (c_.scheduler->SetCardWeight()) Snapshot();
  Redraw();
}

void CardCommands::PriorConnects(std::string_view word, std::string_view args) {
  TextElement* box = TextboxArg(word, args);
  if (!box) return;
  if (!c_.scheduler) {
    NotAvailable(word, args);
    return;
  }
  c_.scheduler->chapter = c_.chapter;
  c_.scheduler->card = c_.card;
  for (const std::string& text : c_.scheduler->DescribeTextbox(box->number)) ShowMessage(text);
}

void CardCommands::NavigateMessage(std::string_view, std::string_view args) { ShowMessage(args); }

void CardCommands::Print(std::string_view, std::string_view) {
  ShowMessage("When you print out Lantern cards, \nand the browser's 'Print' box comes up\n\nSelect Layout->Landscape, "
              "for best results\n\n(your cards are likely to be wider than one A4 vertically)");
  // A missing host and a host that reports failure end in the same message.
  if (!c_.host || !c_.host->Print()) NotAvailable("Printing", "");
}

// ---------------------------------------------------------------- testing

void CardCommands::TestingRightClick(std::string_view word, std::string_view args) {
  // Demo mode is tested before anything else, so no mark can change in it, whatever the arguments
  // are.
  if (c_.demoMode) {
    ShowMessage("Demo mode.. you cannot mark yourself on cards in this mode");
    return;
  }
  std::optional<std::int32_t> number = Number(args);
  if (!HaveCard() || !number || !FindTextbox(c_.card->elements, *number)) {
    Refuse(word, "no such textbox", args);
    ShowMessage("Error 82.. cannot modify unknown");
    return;
  }
  if (!c_.scheduler) {
    NotAvailable(word, args);
    return;
  }
  c_.scheduler->chapter = c_.chapter;
  c_.scheduler->card = c_.card;
  c_.scheduler->CycleTextboxMark(*number, false);
}

void CardCommands::MarkAllCorrect(std::string_view word, std::string_view args) {
  if (!HaveCard()) return;
  if (!c_.scheduler) {
    NotAvailable(word, args);
    return;
  }
  c_.scheduler->chapter = c_.chapter;
  c_.scheduler->card = c_.card;
  const MarkAllOutcome outcome = c_.scheduler->MarkAllCorrect(c_.autoPresentation);
  // An ignored request leaves the host untold, so the card is not finished; otherwise the host
  // learns whether the card was actually marked.
  if (outcome != MarkAllOutcome::Ignored && c_.host) c_.host->CardFinished(outcome == MarkAllOutcome::Marked);
}

// ---------------------------------------------------------------- the rest

void CardCommands::Nothing(std::string_view, std::string_view) {}

void CardCommands::NotAvailable(std::string_view word, std::string_view) {
  ShowMessage(std::string(word) + " is not available yet.", "Not available");
}

void CardCommands::WindowCommand(std::string_view word, std::string_view args) {
  // While a textbox is being edited, NEWCARD ends the edit and goes on to add a card, but
  // JUMPNEWCARD only ends the edit and stops there.
  if ((word == "NEWCARD" || word == "JUMPNEWCARD") && Editing()) {
    EndEditing();
    if (word == "JUMPNEWCARD") return;
  }
  // Any word other than STARTNEWCHAPTER asks the host for a card at the end, so a new word routed
  // here needs its own case.
  const std::string_view command = word == "STARTNEWCHAPTER" ? "NewChapter" : "AddCardEnd";
  if (!c_.host || !c_.host->RunWindowCommand(command)) NotAvailable(word, args);
}

}  // namespace lantern
