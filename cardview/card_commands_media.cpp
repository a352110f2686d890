// The card commands that put pictures, sounds, labels and links on a card
// and open what links and attached files point to. Files chosen or recorded
// go into the chapter's file-object store; sounds are recorded and played
// through the system's programs (platform/sound.h); nothing is ever opened
// through a command interpreter, and only the file kinds the settings allow.
#include <filesystem>
#include <memory>

#include "cardview/card_commands.h"
#include "cardview/command_args.h"
#include "document/card.h"
#include "document/chapter.h"
#include "document/element_fragments.h"
#include "document/element_kinds.h"
#include "document/file_object_store.h"
#include "document/picture_browser.h"
#include "document/string_helpers.h"
#include "document/tagged_text.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "platform/ui.h"

namespace lantern {

using namespace command_args;

namespace {

constexpr std::string_view kNoRecorder =
    "No sound recorder could be started. Install pw-record (PipeWire) or arecord (ALSA), or name a recorder in "
    "the settings (SoundRecorderCommand).";
constexpr std::string_view kNoPlayer =
    "No sound player could be started. Install pw-play (PipeWire) or aplay (ALSA), or name a player in the "
    "settings (SoundPlayerCommand).";
constexpr std::string_view kRecording =
    "Recording ...\n\nPress OK to stop and put the sound on the card, or Cancel to throw it away.";
constexpr std::string_view kNothingRecorded = "Nothing was recorded.";

// The offset of a new decoration of `owner` at the page point of the arguments
// ("x*y"); none when the owner is not a textbox or the point is refused.
std::optional<CardPlace> PlaceFor(const Card& card, std::int32_t owner, std::string_view args) {
  std::optional<PagePoint> origin = BoxPosition(card, owner);
  std::optional<PagePoint> point = PointArgs(Split(args, '*'), 0);
  if (!origin || !point) return std::nullopt;
  return CardPlace{owner, {point->x - origin->x, point->y - origin->y}};
}

}  // namespace

// ---------------------------------------------------------------- labels and links

void CardCommands::AddLabel(std::string_view word, std::string_view args) {
  if (!HaveCard()) return;
  CollectDrawing();
  std::optional<CardPlace> place = PlaceFor(*c_.card, Number(c_.subject).value_or(-1), args);
  if (!place) {
    Refuse(word, "no subject textbox or position", args);
    c_.studyMode = 1;
    Redraw();
    return;
  }
  // The label is put on the card only when its form is confirmed.
  auto label = std::make_unique<LabelElement>(-1, place->owner, place->offset.x, place->offset.y, c_.lastLabelText, 12,
                                              0, "#000000");
  if (!label->EditProperties() || label->text.empty()) {
    Redraw();
    return;
  }
  label->number = c_.card->NextElementNumber();
  c_.lastLabelText = label->text;
  UnescapeText(c_.lastLabelText);
  c_.card->elements.Append(std::move(label));
  Snapshot();
  Refresh();
}

void CardCommands::AddLink(std::string_view word, std::string_view args) {
  TextElement* box = TextboxArg(word, args);
  if (!box) return;
  const std::int32_t number = c_.card->NextElementNumber();
  c_.card->elements.Append(std::make_unique<LinkElement>(number, box->number, box->WidthPoints(), "", -1, ""));
  Snapshot();
  Refresh();
  Queue("EDITELEMENT" + std::to_string(number));
  if (Editing()) Queue("FINISHONSCREENEDIT");
}

void CardCommands::EditElement(std::string_view word, std::string_view args) {
  CardElement* element = ElementArg(word, args);
  if (!element) return;
  const bool confirmed = element->EditProperties();
  if (element->Kind() == ElementKind::Link && static_cast<LinkElement*>(element)->targetChapter.empty()) {
    // A link without a target (its form cancelled, or what was typed refused)
    // leads nowhere: it leaves the card.
    const std::int32_t number = element->number;
    c_.card->elements.RemoveIf([number](const CardElement& e) { return e.number == number; });
    Snapshot();
  } else if (confirmed) {
    Snapshot();
  }
  Refresh();
}

// ---------------------------------------------------------------- pictures and sounds

void CardCommands::AddImage(std::string_view word, std::string_view args) {
  if (!HaveCard()) return;
  CollectDrawing();
  const std::int32_t owner = c_.editedTextbox >= 0 ? c_.editedTextbox : Number(c_.subject).value_or(-1);
  std::optional<CardPlace> place = PlaceFor(*c_.card, owner, args);
  if (!place || !c_.chapter) {
    Refuse(word, "no textbox or position", args);
    c_.studyMode = 1;
    Redraw();
    return;
  }
  // Only pictures and media are put on a card this way, whatever the settings
  // allow for attached files.
  if (!ChooseFileForCard(TheFileObjectStore(), *c_.chapter, *c_.card, *place, false)) {
    Redraw();
    return;
  }
  Snapshot();
  Refresh();
}

void CardCommands::AddSound(std::string_view word, std::string_view args) {
  TextElement* box = TextboxArg(word, args);
  if (!box || !c_.chapter) return;
  const std::int32_t owner = box->number;
  const std::string path = c_.programFolder + "sf.wav";
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  if (!TheSound().StartRecording(path)) {
    ShowMessage(kNoRecorder, "Problem", Buttons::Ok, Icon::Warning);
    return;
  }
  const bool keep = ShowMessage(kRecording, "Sound recorder", Buttons::OkCancel, Icon::Information) == Answer::Ok;
  TheSound().StopRecording();
  std::optional<FileObjectStore::Added> added;
  if (keep) {
    if (TheFiles().Size(path).value_or(0) == 0) {
      ShowMessage(kNothingRecorded, "Problem");
    } else {
      added = TheFileObjectStore().AddFile(c_.chapter->Path(), NewObjectNumber(TheFileObjectStore(), *c_.chapter),
                                           ".wav", path);
    }
  }
  std::filesystem::remove(path, ignored);
  if (!keep) return;
  if (!added) {
    c_.studyMode = 1;
    c_.editedTextbox = -1;
    Redraw();
    return;
  }
  // Attached files sit at the right edge of their textbox, one below the other.
  std::int32_t below = 0;
  for (const CardElement& element : c_.card->elements) {
    if (element.owner == owner && (element.Kind() == ElementKind::Pext || element.Kind() == ElementKind::Link)) {
      below += 20;
    }
  }
  c_.card->elements.Append(std::make_unique<PextElement>(c_.card->NextElementNumber(), owner, box->WidthPoints(),
                                                         below, ".wav", c_.chapter->Name(),
                                                         std::to_string(added->number), added->checksum));
  Snapshot();
  Refresh();
  if (Editing()) Queue("FINISHONSCREENEDIT");
}

// ---------------------------------------------------------------- opening links and files

namespace {

// File kinds that are opened without a question: pictures, sounds, videos and plain documents.
bool IsSafeToOpen(std::string_view extension) {
  const std::string lower = ToLower(extension);
  for (std::string_view safe : {".jpg", ".jpeg", ".png", ".gif", ".bmp", ".txt", ".rtf", ".pdf", ".wav", ".mp3",
                                ".mpeg", ".mpg", ".avi", ".ogg", ".mp4"}) {
    if (lower == safe) return true;
  }
  return false;
}

std::string ExtensionOf(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.find_last_of("/\\");
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return std::string(path.substr(dot));
}

}  // namespace

bool CardCommands::OpenFile(const std::string& path, std::string_view extension) {
  if (!IsSafeToOpen(extension)) {
    if (c_.disallowUnsafeFiles) {
      ShowMessage("Opening this file type has been disallowed by the Default Practice Settings");
      return false;
    }
    const std::string warning = "*** VIRUS RISK *** \n\nFile is of type '" + std::string(extension) +
                                "' ... and is NOT NECESSARILY SAFE TO OPEN.\n\n As it is a RISK TO OPEN THIS FILE\n "
                                "you are requested to think twice\n before continuing.\n\nPRESS 'NO' if you are "
                                "UNSURE.\n                  PRESS YES to CONTINUE.";
    if (ShowMessage(warning, "", Buttons::YesNo, Icon::Warning) != Answer::Yes ||
        ShowMessage("*** VIRUS RISK *** \n\n Are you sure you wish to proceed ( DESPITE THE WARNING THAT YOU RISK "
                    "BEING INFECTED BY A VIRUS ) ?",
                    "", Buttons::YesNo, Icon::Warning) != Answer::Yes) {
      return false;
    }
  }
  // The opener gets the path as one argument; no command interpreter sees it.
  return TheShell().OpenDocument(path) == StartError::None;
}

void CardCommands::LinkNavigate(std::string_view word, std::string_view args) {
  CardElement* element = ElementArg(word, args);
  if (!element) return;
  if (element->Kind() != ElementKind::Link) {
    Refuse(word, "not a link", args);
    return;
  }
  auto* link = static_cast<LinkElement*>(element);
  const std::string& target = link->targetChapter;
  if (target.starts_with("http://") || target.starts_with("https://")) {
    TheShell().OpenDocument(target);
  } else if (target.starts_with("file://")) {
    const std::string path = target.substr(7);
    if (!TheFiles().Size(path)) {
      ShowMessage("Unable to find file '" + path + "'", "Problem");
      return;
    }
    OpenFile(path, ExtensionOf(path));
  } else if (c_.host) {
    if (!c_.host->JumpToCard(target, link->targetCard)) NotAvailable("Jumping to another chapter", "");
  }
}

void CardCommands::ExternalPlay(std::string_view word, std::string_view args) {
  if (word == "EXTSTOP") {
    TheSound().StopPlaying();
    return;
  }
  CardElement* element = ElementArg(word, args);
  if (!element) return;
  if (element->Kind() != ElementKind::Pext) {
    Refuse(word, "not an attached file", args);
    return;
  }
  auto* file = static_cast<PextElement*>(element);
  if (!IsSafeStoreExtension(file->extension)) {
    Refuse(word, "refused file kind", file->extension);
    return;
  }
  std::optional<std::string> path =
      TheMediaCopies() && c_.chapter
          ? TheMediaCopies()->TempCopy(c_.chapter->Path(), file->fileObjectNumber, file->checksum, file->extension)
          : std::nullopt;
  if (!path) {
    ShowMessage("Unable to find file '" + file->fileObjectNumber + file->extension + "'", "Problem");
    return;
  }
  // A sound plays through the system's player, without waiting, so that
  // EXTSTOP can end it; any other file opens with its own program.
  if (MediaKind(file->extension) == "sound") {
    if (!TheSound().Play(*path)) ShowMessage(kNoPlayer, "Problem", Buttons::Ok, Icon::Warning);
    return;
  }
  OpenFile(*path, file->extension);
}

}  // namespace lantern
