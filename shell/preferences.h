// Preferences: the model of the "Preferences" sheet and what its OK does.
//
// The sheet has two pages, `CPropEdit` ("Startup and Edit") and `CPropTime`
// ("Test Timing"), filled from the settings. OK checks the timing values
// first: an interval multiplier below 2 would stop intervals from growing
// (and 0 would divide by zero), a minimum interval below 1 would make every
// item due at once, and a break time outside 5 to 9999999 minutes is refused
// as the break-time command refuses it. A refused value leaves the sheet open
// with a message; otherwise every value is copied back and the settings are
// saved. Cancel changes nothing (the caller simply drops the model).
#pragma once

#include <string>

#include "shell/settings.h"

namespace lantern {

struct CPropEdit {
  bool autoJoinTextboxes = false;  // 1506 AutoAddConnectsWhenAddaTextTF
  bool showTips = true;            // 1511 ShowTipsAtStartupTF
  bool multiUserMode = false;      // 1518 MultiUserModeTF
  bool openLastCard = true;        // 1519 OpenLastChapterandCardOnOpeningTF
  bool showLogo = true;            // 1520 ShowShowFlashLogoAtStartupTF
  bool invisibleConnects = true;   // 1528 InvisibleConnectsStandardTF
  int connectWidth = 3;            // 1512 DefaultConnectWidth
  std::string connectColour;       // 1513 DefaultConnectColor (1514 picks it)
};

struct CPropTime {
  int minutesBetweenBreaks = 30;  // 1501 TimeInMinsBetweenBreaks
  int intervalModifier = 8;       // 1502 IntervalModifier
  int minimumInterval = 10;       // 1504 MinimumInterval
};

struct Preferences {
  CPropEdit edit;
  CPropTime time;
};

Preferences PreferencesFromSettings(const Settings& settings);

// Button 1514 "Select\nColor": the colour chooser puts its answer into the field.
void PickConnectColour(Preferences& preferences);

// OK: false, with the message shown, when a value is refused (the sheet stays
// open). Otherwise copies every value back (switching multi-user mode on
// clears the reopening of the last card), saves the settings and gives true;
// the caller then takes over the connect defaults and redraws the card.
bool ApplyPreferences(const Preferences& preferences, Settings& settings, const std::string& programFolder);

}  // namespace lantern
