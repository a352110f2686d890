// Settings: the program-wide settings kept in "mcf.ini" in the home.
//
// The file is tagged text (one field per key, no separators) scrambled as a
// whole under the settings key. Fields carry the names of the file's keys.
// Three kinds of true/false values are stored, each as the file has it:
// numbers 1/0, the words "t"/"f" and the words "true"/"false"; each reads
// with its own default (see the reader). Texts are stored as they stand,
// without escaping, and an empty text is not written at all.
//
// SettingsText and ReadSettingsText are pure; LoadSettings, SaveSettings and
// ChangeSettings read and write the scrambled file, the writers under the
// file's FileLock. Only the user-interface thread uses them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace lantern {

struct UserList;

inline constexpr std::int32_t kVersionNo = 2920;

struct Settings {
  // Numbers 1/0.
  bool AmericanDatesTF = false;
  bool DisallowOpeningofUnsafeFileTypesTF = true;
  bool DisallowAutomaticFeedbacktoServerTF = false;
  // "t"/"f".
  bool AutoOrganiseWhenAppropriateTF = false;
  bool OpenLastChapterandCardOnOpeningTF = true;
  bool ShowShowFlashLogoAtStartupTF = true;
  // "true"/"false".
  bool ShowTipsAtStartupTF = true;
  bool MultiUserModeTF = false;
  bool InvisibleConnectsStandardTF = true;
  bool AutoAddConnectsWhenAddaTextTF = false;
  bool ViewedTutorialChapterTF = false;

  std::int32_t LastInstanceFunction = 0;
  std::int32_t VersionNoOfInstanceData = 0;
  std::int32_t DefaultConnectWidth = 3;
  std::int32_t ConnectAutoSetting = 0;
  std::int32_t StudyTipNumber = 0;
  std::int32_t StartUpTipNumber = 0;
  std::int32_t RPRL = 0, RPRT = 0, RPRR = 0, RPRB = 0;
  std::int32_t RPKRL = 0, RPKRT = 0, RPKRR = 0, RPKRB = 0;
  std::int32_t RPETAGRL = 0, RPETAGRT = 0;
  std::int32_t ReturnFunctionIndicator = 0;
  std::int32_t MinimumInterval = 10;
  std::int32_t IntervalModifier = 8;
  std::int32_t TimeInMinsBetweenBreaks = 30;
  std::int32_t NoofTimesFeedbackQuestionairreDone = 0;

  std::string DefaultConnectColor = "#000000";
  std::string OverrideDefaultTextBoxXML;
  std::string OverrideDefaultNewCardXML;
  std::string sLastCardOpened;
  std::string LastChapterOpenedFullFilename;
  std::string WorkingDirectory;
  std::string UserListDir;
  std::string RecentFile1, RecentFile2, RecentFile3, RecentFile4;
  std::string DateFirstOpenedQUILLSTONE;
  std::string DPName;
  std::string DateLastOpenedOxlo;
  // The one address of the online services (help, contact, the questionnaire);
  // empty by default, and while it is empty those items say they are not
  // available. Nothing is ever sent without the person's say.
  std::string OnlineServicesAddress;
  // The programs that record and play sounds, as command lines of words (the
  // file's path is added as the last argument; no command interpreter runs
  // them); empty: the first installed of the usual ones (platform/sound.h).
  std::string SoundRecorderCommand;
  std::string SoundPlayerCommand;

  // The patient record's keys, and keys that are only kept and written back;
  // they are stored as the text they were read as.
  std::string DPType;
  std::string NDataLoc;
  std::string NameLocationofThisComputerinLocalNetwork;
  std::string ClientOxloEducationLevel;
  std::string DateFirstOpenedOxlo;
  std::string NumberofTimesOxloOpened;
  std::string tLastRemindedToBackup;

  bool operator==(const Settings&) const = default;
};

// The settings held in a plain (unscrambled) text; missing keys take their
// defaults. An empty `UserListDir` becomes the program folder.
Settings ReadSettingsText(std::string_view text, const std::string& programFolder);
// The plain text of the settings, the fields in the file's order.
std::string SettingsText(const Settings& settings);

// The scrambled file "mcf.ini" in the program folder.
std::string SettingsPath(const std::string& programFolder);
// Reads and unscrambles "mcf.ini"; false (settings unchanged) when the file
// cannot be read or unscrambled.
bool LoadSettings(Settings& settings, const std::string& programFolder);
// Writes "mcf.ini" whole (0600) under its lock, replacing the old file only
// when the new one is complete; with `users`, the user list follows
// (SaveUsers). False after a failure.
bool SaveSettings(const Settings& settings, const std::string& programFolder, const UserList* users = nullptr);
// Reads "mcf.ini" and writes it back changed by `change`, holding its lock
// from the read to the write, so that what another program wrote meanwhile is
// kept. A missing file starts from the defaults. False, with the file left as
// it is, when it cannot be locked, read or written; `written` receives the
// settings as saved.
bool ChangeSettings(const std::string& programFolder, const std::function<void(Settings&)>& change,
                    Settings* written = nullptr);

}  // namespace lantern
