// ElementDialogs: the property dialogs that EditProperties of the element
// kinds opens (the line dialog of a connect or drawing, the picture dialog).
//
// The dialogs themselves belong to the editing toolbars; the element code only
// asks through this interface. One instance serves the whole program and is
// used from the user-interface thread only. Until one is installed every
// dialog answers false (nothing confirmed, nothing changed).
#pragma once

namespace lantern {

class CardElement;
class ImageElement;

class ElementDialogs {
 public:
  virtual ~ElementDialogs() = default;
  // The line dialog of a connect, polyline or circle; true when the user
  // confirmed and the new values are in the element.
  virtual bool EditLine(CardElement& element) = 0;
  // The picture dialog of a picture, video or sound.
  virtual bool EditPicture(ImageElement& picture) = 0;
};

// The installed dialogs, or null.
ElementDialogs* TheElementDialogs();
// Installs dialogs (nullptr removes them) and returns the previous ones.
ElementDialogs* SetElementDialogs(ElementDialogs* dialogs);

}  // namespace lantern
