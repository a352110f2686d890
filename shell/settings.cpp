/*
 * Turns the settings into tagged text and back, with no file access of its own. ReadSettingsText
 * looks up each key and puts a default where the field is missing, and SettingsText writes the
 * fields out again. The two must agree on each key's name and on its words for true and false, or
 * a value changes its meaning between a save and the next load. The loading and saving functions
 * add the scrambling and the locking around them.
 */
#include "shell/settings.h"

#include "document/string_helpers.h"
#include "document/tagged_text.h"

namespace lantern {
namespace {

// A number field; `fallback` stands in for a missing field and for 0.
std::int32_t Number(std::string_view text, std::string_view key, std::int32_t fallback = 0) {
  // A missing field and a stored 0 cannot be told apart here. For IntervalModifier both give 8, so
  // a zero multiplier never comes out of the file. Other values pass unchecked, negative ones
  // included.
  std::int32_t value = ParseInt(ReadField(text, key));
  return value == 0 ? fallback : value;
}

// The caller names the two words because the keys do not share one pair.
void WriteFlag(std::string& out, std::string_view key, bool set, std::string_view yes, std::string_view no) {
  WriteField(out, key, set ? yes : no);
}

}  // namespace

// Empty text is valid input and gives the defaults, which is how ChangeSettings starts when there
// is no file. The fallbacks here repeat the member defaults of Settings, so a changed default must
// be changed in both places.
Settings ReadSettingsText(std::string_view text, const std::string& programFolder) {
  Settings s;
  auto text_ = [&](std::string_view key) { return ReadField(text, key); };

  // The comparison chooses the default. A flag tested with == is false when its field is missing
  // or holds an unknown word; one tested with != is true in those cases.
  s.AmericanDatesTF = text_("AmericanDatesTF") == "1";
  // Anything but "0" keeps this restriction on, so a missing or damaged field does not lift it.
  s.DisallowOpeningofUnsafeFileTypesTF = text_("DisallowOpeningofUnsafeFileTypesTF") != "0";
  s.DisallowAutomaticFeedbacktoServerTF = text_("DisallowAutomaticFeedbacktoServerTF") == "1";
  s.LastInstanceFunction = Number(text, "LastInstanceFunction");
  // This must be read before ViewedTutorialChapterTF, which depends on it.
  s.VersionNoOfInstanceData = Number(text, "VersionNoOfInstanceData");
  s.DefaultConnectWidth = Number(text, "DefaultConnectWidth", 3);
  s.DefaultConnectColor = text_("DefaultConnectColor");
  if (s.DefaultConnectColor.empty()) s.DefaultConnectColor = "#000000";
  s.OverrideDefaultTextBoxXML = text_("OverrideDefaultTextBoxXML");
  s.OverrideDefaultNewCardXML = text_("OverrideDefaultNewCardXML");
  // The match is exact: "true" stored under this key would read as false.
  s.AutoOrganiseWhenAppropriateTF = text_("AutoOrganiseWhenAppropriateTF") == "t";
  s.OpenLastChapterandCardOnOpeningTF = text_("OpenLastChapterandCardOnOpeningTF") != "f";
  s.ShowShowFlashLogoAtStartupTF = text_("ShowShowFlashLogoAtStartupTF") != "f";
  s.sLastCardOpened = text_("sLastCardOpened");
  s.LastChapterOpenedFullFilename = text_("LastChapterOpenedFullFilename");
  s.ConnectAutoSetting = Number(text, "ConnectAutoSetting");
  s.StudyTipNumber = Number(text, "StudyTipNumber");
  s.StartUpTipNumber = Number(text, "StartUpTipNumber");
  s.RPRL = Number(text, "RPRL");
  s.RPRT = Number(text, "RPRT");
  s.RPRR = Number(text, "RPRR");
  s.RPRB = Number(text, "RPRB");
  s.RPKRL = Number(text, "RPKRL");
  s.RPKRT = Number(text, "RPKRT");
  s.RPKRR = Number(text, "RPKRR");
  s.RPKRB = Number(text, "RPKRB");
  s.RPETAGRL = Number(text, "RPETAGRL");
  s.RPETAGRT = Number(text, "RPETAGRT");
  s.WorkingDirectory = text_("WorkingDirectory");
  s.UserListDir = text_("UserListDir");
  // The folder filled in here is written out by the next save. From then on the file names it
  // outright, and a different program folder no longer changes it.
  if (s.UserListDir.empty()) s.UserListDir = programFolder;
  s.RecentFile1 = text_("RecentFile1");
  s.RecentFile2 = text_("RecentFile2");
  s.RecentFile3 = text_("RecentFile3");
  s.RecentFile4 = text_("RecentFile4");
  s.ReturnFunctionIndicator = Number(text, "ReturnFunctionIndicator");
  s.MinimumInterval = Number(text, "MinimumInterval", 10);
  s.DateFirstOpenedQUILLSTONE = text_("DateFirstOpenedQUILLSTONE");
  s.IntervalModifier = Number(text, "IntervalModifier", 8);
  s.TimeInMinsBetweenBreaks = Number(text, "TimeInMinsBetweenBreaks", 30);
  s.ShowTipsAtStartupTF = text_("ShowTipsAtStartupTF") != "false";
  s.MultiUserModeTF = text_("MultiUserModeTF") == "true";
  s.InvisibleConnectsStandardTF = text_("InvisibleConnectsStandardTF") != "false";
  s.AutoAddConnectsWhenAddaTextTF = text_("AutoAddConnectsWhenAddaTextTF") == "true";
  // The flag counts only if the stored data version has reached kVersionNo. With kVersionNo at
  // 2920, "true" beside version 2919 reads as false, so a higher kVersionNo makes the tutorial
  // count as unseen again. Code that sets the flag must also bring VersionNoOfInstanceData up to
  // date for it to survive a reload.
  s.ViewedTutorialChapterTF =
      text_("ViewedTutorialChapterTF") == "true" && s.VersionNoOfInstanceData >= kVersionNo;
  s.DPName = text_("DPName");
  s.NoofTimesFeedbackQuestionairreDone = Number(text, "NoofTimesFeedbackQuestionairreDone");
  s.DateLastOpenedOxlo = text_("DateLastOpenedOxlo");
  s.DPType = text_("DPType");
  s.NDataLoc = text_("NDataLoc");
  s.NameLocationofThisComputerinLocalNetwork = text_("NameLocationofThisComputerinLocalNetwork");
  s.ClientOxloEducationLevel = text_("ClientOxloEducationLevel");
  s.DateFirstOpenedOxlo = text_("DateFirstOpenedOxlo");
  // Although this is a count, it stays text, so it is written back just as it was read.
  s.NumberofTimesOxloOpened = text_("NumberofTimesOxloOpened");
  s.tLastRemindedToBackup = text_("tLastRemindedToBackup");
  s.OnlineServicesAddress = text_("OnlineServicesAddress");
  s.SoundRecorderCommand = text_("SoundRecorderCommand");
  s.SoundPlayerCommand = text_("SoundPlayerCommand");

  // Several users cannot share one "last chapter".
  if (s.MultiUserModeTF) s.OpenLastChapterandCardOnOpeningTF = false;
  // The multi-user rule runs after both flags are read. A later save then stores "f" for the
  // reopening, so leaving multi-user mode does not by itself bring it back.
  return s;
}

// The text is built from the structure alone, so a key in the old file that Settings has no member
// for is dropped at the next save. A new setting needs a line both here and in ReadSettingsText.
std::string SettingsText(const Settings& s) {
  std::string out;
  WriteField(out, "ClientOxloEducationLevel", s.ClientOxloEducationLevel);
  WriteNumberField(out, "AmericanDatesTF", s.AmericanDatesTF ? 1 : 0);
  WriteNumberField(out, "DisallowOpeningofUnsafeFileTypesTF", s.DisallowOpeningofUnsafeFileTypesTF ? 1 : 0);
  WriteNumberField(out, "DisallowAutomaticFeedbacktoServerTF", s.DisallowAutomaticFeedbacktoServerTF ? 1 : 0);
  WriteNumberField(out, "LastInstanceFunction", s.LastInstanceFunction);
  WriteNumberField(out, "VersionNoOfInstanceData", s.VersionNoOfInstanceData);
  WriteNumberField(out, "DefaultConnectWidth", s.DefaultConnectWidth);
  WriteField(out, "DefaultConnectColor", s.DefaultConnectColor);
  WriteField(out, "OverrideDefaultTextBoxXML", s.OverrideDefaultTextBoxXML);
  WriteField(out, "OverrideDefaultNewCardXML", s.OverrideDefaultNewCardXML);
  // These words must be the ones the reader tests for. If "false" were written for
  // OpenLastChapterandCardOnOpeningTF, it would read back as true, because only "f" turns that
  // flag off.
  WriteFlag(out, "AutoOrganiseWhenAppropriateTF", s.AutoOrganiseWhenAppropriateTF, "t", "f");
  WriteFlag(out, "OpenLastChapterandCardOnOpeningTF", s.OpenLastChapterandCardOnOpeningTF, "t", "f");
  WriteFlag(out, "ShowShowFlashLogoAtStartupTF", s.ShowShowFlashLogoAtStartupTF, "t", "f");
  WriteField(out, "sLastCardOpened", s.sLastCardOpened);
  WriteField(out, "LastChapterOpenedFullFilename", s.LastChapterOpenedFullFilename);
  WriteNumberField(out, "ConnectAutoSetting", s.ConnectAutoSetting);
  WriteNumberField(out, "StudyTipNumber", s.StudyTipNumber);
  WriteNumberField(out, "StartUpTipNumber", s.StartUpTipNumber);
  WriteNumberField(out, "RPRL", s.RPRL);
  WriteNumberField(out, "RPRT", s.RPRT);
  WriteNumberField(out, "RPRR", s.RPRR);
  WriteNumberField(out, "RPRB", s.RPRB);
  WriteNumberField(out, "RPKRL", s.RPKRL);
  WriteNumberField(out, "RPKRT", s.RPKRT);
  WriteNumberField(out, "RPKRR", s.RPKRR);
  WriteNumberField(out, "RPKRB", s.RPKRB);
  WriteNumberField(out, "RPETAGRL", s.RPETAGRL);
  WriteNumberField(out, "RPETAGRT", s.RPETAGRT);
  WriteField(out, "WorkingDirectory", s.WorkingDirectory);
  WriteField(out, "UserListDir", s.UserListDir);
  WriteField(out, "RecentFile1", s.RecentFile1);
  WriteField(out, "RecentFile2", s.RecentFile2);
  WriteField(out, "RecentFile3", s.RecentFile3);
  WriteField(out, "RecentFile4", s.RecentFile4);
  WriteNumberField(out, "ReturnFunctionIndicator", s.ReturnFunctionIndicator);
  WriteNumberField(out, "MinimumInterval", s.MinimumInterval);
  WriteField(out, "DateFirstOpenedQUILLSTONE", s.DateFirstOpenedQUILLSTONE);
  WriteNumberField(out, "IntervalModifier", s.IntervalModifier);
  WriteNumberField(out, "TimeInMinsBetweenBreaks", s.TimeInMinsBetweenBreaks);
  WriteFlag(out, "ShowTipsAtStartupTF", s.ShowTipsAtStartupTF, "true", "false");
  WriteFlag(out, "MultiUserModeTF", s.MultiUserModeTF, "true", "false");
  WriteFlag(out, "InvisibleConnectsStandardTF", s.InvisibleConnectsStandardTF, "true", "false");
  // This records the version of the program that wrote the file. ReadSettingsText does not read it
  // back; its version test uses VersionNoOfInstanceData.
  WriteNumberField(out, "VERSIONNO", kVersionNo);
  WriteField(out, "DPName", s.DPName);
  WriteField(out, "NumberofTimesOxloOpened", s.NumberofTimesOxloOpened);
  WriteField(out, "DateFirstOpenedOxlo", s.DateFirstOpenedOxlo);
  WriteField(out, "DateLastOpenedOxlo", s.DateLastOpenedOxlo);
  WriteFlag(out, "AutoAddConnectsWhenAddaTextTF", s.AutoAddConnectsWhenAddaTextTF, "true", "false");
  WriteFlag(out, "ViewedTutorialChapterTF", s.ViewedTutorialChapterTF, "true", "false");
  WriteField(out, "DPType", s.DPType);
  WriteField(out, "tLastRemindedToBackup", s.tLastRemindedToBackup);
  WriteNumberField(out, "NoofTimesFeedbackQuestionairreDone", s.NoofTimesFeedbackQuestionairreDone);
  WriteField(out, "NDataLoc", s.NDataLoc);
  WriteField(out, "NameLocationofThisComputerinLocalNetwork", s.NameLocationofThisComputerinLocalNetwork);
  WriteField(out, "OnlineServicesAddress", s.OnlineServicesAddress);
  WriteField(out, "SoundRecorderCommand", s.SoundRecorderCommand);
  WriteField(out, "SoundPlayerCommand", s.SoundPlayerCommand);
  return out;
}

// The name is joined on without a separator, so the folder must end in one: "home/" gives
// "home/mcf.ini", but "home" gives "homemcf.ini".
std::string SettingsPath(const std::string& programFolder) { return programFolder + "mcf.ini"; }

}  // namespace lantern
