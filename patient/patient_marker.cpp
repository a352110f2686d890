// The marker "mk.oxl": LogOn takes a record for this computer, SignOff frees
// it. Each holds the marker's lock from its read to its write, so that two
// computers that try at once see each other: the second waits (ten tries half
// a second apart) and then finds the record taken.
#include <filesystem>
#include <random>
#include <thread>

#include "crypto/scrambler.h"
#include "document/time_stamp.h"
#include "patient/patient_record.h"
#include "platform/clock.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace lantern {
namespace {

// Counts the retries after the first attempt: up to eleven attempts with ten pauses between them,
// about five seconds in all.
constexpr int kMarkerTries = 10;
constexpr std::chrono::milliseconds kMarkerPause(500);

// Takes the marker's lock, trying `tries` times with a pause before each retry.
std::unique_ptr<FileLock> LockMarker(const std::string& path, const PatientSetup& setup) {
  // The lock is held for as long as the returned pointer lives, so callers keep it until their
  // marker is written. Null means that every attempt failed.
  for (int attempt = 0;; ++attempt) {
    auto lock = std::make_unique<FileLock>(path, std::chrono::milliseconds(0));
    if (lock->Held()) return lock;
    if (attempt == kMarkerTries) return nullptr;
    // A pause function in the setup replaces the sleep, which would block this thread.
    if (setup.pause) {
      setup.pause(kMarkerPause);
    } else {
      std::this_thread::sleep_for(kMarkerPause);
    }
  }
}

// Tells whether this computer may write the marker, so a free marker counts as its own. The name
// must match, and the host identity too when the marker has one, which keeps two computers with
// the same name apart.
bool HeldByThisComputer(const Marker& marker, const PatientSetup& setup) {
  if (!marker.InUse()) return true;
  if (marker.computerName != setup.computerName) return false;
  return marker.hostIdentity.empty() || marker.hostIdentity == setup.hostIdentity;
}

}  // namespace

// Gives 0 to 32767, from the setup's function when there is one. Otherwise one generator, seeded
// from the clock at first use, serves all records.
std::uint32_t PatientRecord::Random15() {
  if (setup_.random) return setup_.random() & 0x7FFF;
  static std::mt19937 generator(static_cast<std::uint32_t>(TheClock().Now()));
  return generator() & 0x7FFF;
}

// Overwrites whatever marker is there without looking at it. The caller must hold the lock and
// have settled that the record may be taken.
bool PatientRecord::TakeMarker(const std::string& path) {
  // Filler of a varying length, so that the marker's size tells nothing.
  std::string filler;
  // Gives 16 to 63 letters: a random 100 leaves 100 % 48 = 4 and so a length of 20.
  const std::uint32_t length = 16 + Random15() % 48;
  for (std::uint32_t i = 0; i < length; ++i) filler += static_cast<char>('a' + Random15() % 26);
  Marker marker{TimeStamp::Now(), setup_.computerName, setup_.hostIdentity};
  if (!WriteScrambled(path, MarkerText(marker, filler), setup_.practicePassword)) return false;
  // Set only after the marker is written, so a failed write leaves the record not logged on.
  loggedOn_ = true;
  return true;
}

// Leaves loggedOn_ alone; SignOff clears it once this has succeeded.
bool PatientRecord::WriteFreeMarker(const std::string& path) {
  return WriteScrambled(path, FreeMarkerText(RecordVersion()), setup_.practicePassword);
}

// Takes the record for this computer when its marker is missing, free or already this computer's
// own. When another computer holds it, `holder` gets that name, and only an interactive caller can
// go on, by three answers in a row. Every other way out is false and leaves the marker as it was.
bool PatientRecord::LogOn(bool mayCreate, bool interactive, std::string* holder) {
  if (setup_.computerName.empty()) {
    ShowMessage(
        "This computer has no name in the local network, so it cannot mark a patient's record as in use.\n\n"
        "Please give this computer its name in the practice settings.");
    return false;
  }
  // Comes before PatientPath because confirming may move the work to the local folder, and the
  // path must belong to the root in use afterwards.
  if (!ConfirmDataRoot()) return false;
  const std::string folder = PatientPath();
  if (folder.empty()) return false;
  const std::string path = folder + "mk.oxl";
  std::error_code error;
  // With the error argument a folder that cannot be reached counts as not there, and no exception
  // is thrown.
  if (!std::filesystem::is_directory(folder, error)) {
    if (mayCreate) {
      loggedOn_ = true;  // a new patient: nothing to mark yet
      return true;
    }
    ShowMessage("Despite the fact that the patient's marker file was not found (after network confirmed up), was "
                "not able to create marker file");
    return false;
  }
  std::unique_ptr<FileLock> lock = LockMarker(path, setup_);
  if (!lock) return false;
  // Looked up under the lock, so that no other computer can put its marker there between this
  // check and the write.
  if (!TheFiles().Size(path)) {
    if (TakeMarker(path)) return true;
    ShowMessage("Despite the fact that the patient's marker file was not found (after network confirmed up), was "
                "not able to create marker file");
    return false;
  }
  bool decodeFailed = false;
  std::optional<std::string> text = ReadScrambled(path, setup_.practicePassword, &decodeFailed);
  // A marker that cannot be read does not tell who holds the record, so it is neither overwritten
  // nor taken as free.
  if (!text) {
    ShowMessage("Unable to decrypt mk.oxl at...");
    return false;
  }
  const Marker marker = ReadMarkerText(*text);
  // A marker left behind by this computer does not shut it out; it is written again with the
  // present time.
  if (HeldByThisComputer(marker, setup_)) return TakeMarker(path);

  // Filled in before the interactive check, so that a caller that asks no questions still learns
  // who has the record.
  if (holder != nullptr) *holder = marker.computerName;
  if (!interactive) return false;
  // The person may take a while to answer: the other computer must not wait
  // for the lock meanwhile.
  lock.reset();
  // OK means here that the person gives up; any other answer goes on. The two questions after it
  // work the other way round and need OK to continue.
  if (ShowMessage("This Patient's record is marked out as being used \n\nBY - Computer Name: '" + marker.computerName +
                      "'\n\nAs of Date Time: '" + TimeStamp::Display(marker.lastUse) +
                      "' \n\n\nIt is therefore inadvisable ( unless that computer is DEFINITELY NOT USING THE RECORD "
                      "),\n for you to proceed with opening this patient's record concurrently as data from this "
                      "patient's record will possibly be lost. \n\n\nPress OK if you are happy to NOT use the record "
                      "and wait.",
                  "", Buttons::OkCancel, Icon::Information) == Answer::Ok) {
    return false;
  }
  if (ShowMessage("PLEASE ACKNOWLEDGE THAT YOU ARE TAKING RESPONSIBILITY FOR SAYING THAT THIS RECORD IS NOT IN USE "
                  "ELSEWHERE DESPITE OUR RECORD THAT IT IS.\n\n IF YOU ARE INCORRECT DATA WILL POSSIBLY BE LOST.",
                  "", Buttons::OkCancel) != Answer::Ok ||
      ShowMessage("PLEASE REPEAT ACKNOWLEDGEMENT THAT YOU ARE TAKING RESPONSIBILITY FOR SAYING THAT THIS RECORD IS NOT "
                  "IN USE ELSEWHERE DESPITE OUR RECORD THAT IT IS.\n\n                  IF YOU ARE INCORRECT DATA "
                  "WILL POSSIBLY BE LOST.",
                  "", Buttons::OkCancel) != Answer::Ok) {
    return false;
  }
  // The lock was let go for the questions and must be held again for the write.
  lock = LockMarker(path, setup_);
  return lock != nullptr && TakeMarker(path);
}

// Frees the marker, asking after each failure whether to try again. True means that this computer
// no longer holds the record; false leaves loggedOn_ set, whether the folder was out of reach or
// the person gave up.
bool PatientRecord::SignOff() {
  const std::string folder = ConfirmDataRoot() ? PatientPath() : std::string();
  const std::string path = folder.empty() ? std::string() : folder + "mk.oxl";
  std::error_code error;
  if (path.empty() || !std::filesystem::is_directory(folder, error)) {
    ConfirmDataRoot();
    ShowMessage("Unable to sign off from using patient's data as network appears down");
    return false;
  }
  for (;;) {
    std::unique_ptr<FileLock> lock = LockMarker(path, setup_);
    if (lock) {
      // Another computer that took the record over keeps its marker.
      if (TheFiles().Size(path)) {
        std::optional<std::string> text = ReadScrambled(path, setup_.practicePassword, nullptr);
        if (text && !HeldByThisComputer(ReadMarkerText(*text), setup_)) {
          // Nothing is written, yet the sign-off succeeds: the record already belongs to the other
          // computer, and a free marker would wipe out its claim.
          loggedOn_ = false;
          return true;
        }
      }
      // Also creates the marker when there is none, since LogOn writes none for a patient whose
      // folder does not exist yet.
      if (WriteFreeMarker(path)) {
        loggedOn_ = false;
        return true;
      }
    }
    if (ShowMessage("Trying to mark patient's file as NOW NOT being used by this computer anymore, but unable to "
                    "access file ...try again ?? ",
                    "", Buttons::OkCancel, Icon::Information) != Answer::Ok) {
      return false;
    }
    ConfirmDataRoot();
  }
}

}  // namespace lantern
