/*
 * Moves values between the program's settings and the model that the sheet edits.
 * PreferencesFromSettings fills the model, PickConnectColour may alter its colour, and
 * ApplyPreferences checks it and copies it back. Because the sheet works on its own copy, the
 * settings stay untouched until all the checks have passed.
 */
#include "shell/preferences.h"

#include "document/string_helpers.h"
#include "platform/ui.h"

namespace lantern {

Preferences PreferencesFromSettings(const Settings& s) {
  Preferences p;
  p.edit.autoJoinTextboxes = s.AutoAddConnectsWhenAddaTextTF;
  p.edit.showTips = s.ShowTipsAtStartupTF;
  p.edit.multiUserMode = s.MultiUserModeTF;
  p.edit.openLastCard = s.OpenLastChapterandCardOnOpeningTF;
  p.edit.showLogo = s.ShowShowFlashLogoAtStartupTF;
  p.edit.invisibleConnects = s.InvisibleConnectsStandardTF;
  p.edit.connectWidth = s.DefaultConnectWidth;
  p.edit.connectColour = s.DefaultConnectColor;
  p.time.minutesBetweenBreaks = s.TimeInMinsBetweenBreaks;
  p.time.intervalModifier = s.IntervalModifier;
  p.time.minimumInterval = s.MinimumInterval;
  return p;
}

void PickConnectColour(Preferences& preferences) {
  // An empty answer means no colour was chosen, and the field then keeps its old value.
  std::string colour = PickColour(preferences.edit.connectColour);
  if (!colour.empty()) preferences.edit.connectColour = colour;
}

bool ApplyPreferences(const Preferences& p, Settings& s, const std::string& programFolder) {
  // Both limits are themselves accepted: 5 and 9999999 pass, 4 and 10000000 are refused. Each
  // check returns at once, so only the first refused value is reported.
  if (p.time.minutesBetweenBreaks < 5 || p.time.minutesBetweenBreaks > 9999999) {
    ShowMessage("Too Extreme a Number (5 mins - 9999999 mins possible)", "Test Timing");
    return false;
  }
  if (p.time.intervalModifier < 2) {
    ShowMessage("The interval multiplier must be 2 or more, or intervals would never grow.", "Test Timing");
    return false;
  }
  if (p.time.minimumInterval < 1) {
    ShowMessage("The minimum interval to test must be at least 1 minute.", "Test Timing");
    return false;
  }
  if (p.edit.connectWidth < 0) {
    ShowMessage("The width of connects cannot be below 0.", "Startup and Edit");
    return false;
  }

  // The sheet's values go into the settings held here and into the file as
  // it stands, so that what another copy changed meanwhile is kept.
  auto copyBack = [&p](Settings& to) {
    to.AutoAddConnectsWhenAddaTextTF = p.edit.autoJoinTextboxes;
    to.ShowTipsAtStartupTF = p.edit.showTips;
    to.MultiUserModeTF = p.edit.multiUserMode;
    // Reopening the last card is stored only outside multi-user mode: with both boxes ticked,
    // false is stored. ReadSettingsText applies the same rule when loading.
    to.OpenLastChapterandCardOnOpeningTF = p.edit.openLastCard && !p.edit.multiUserMode;
    to.ShowShowFlashLogoAtStartupTF = p.edit.showLogo;
    to.InvisibleConnectsStandardTF = p.edit.invisibleConnects;
    to.DefaultConnectWidth = p.edit.connectWidth;
    // An empty colour becomes black, the same default that the reader uses.
    to.DefaultConnectColor = p.edit.connectColour.empty() ? "#000000" : p.edit.connectColour;
    to.TimeInMinsBetweenBreaks = p.time.minutesBetweenBreaks;
    to.IntervalModifier = p.time.intervalModifier;
    to.MinimumInterval = p.time.minimumInterval;
  };
  // The same assignments run twice, first on the settings in memory and then on those
  // ChangeSettings has just read from the file. They set only the sheet's fields, so the file's
  // other fields keep their values.
  copyBack(s);
  // A failed save is reported but still gives true: the values were accepted and are already in
  // force in memory, so the sheet may close.
  if (!ChangeSettings(programFolder, copyBack)) {
    ShowMessage("Unable to save the settings (" + SettingsPath(programFolder) + ").", "Problem", Buttons::Ok,
                Icon::Information);
  }
  return true;
}

}  // namespace lantern
