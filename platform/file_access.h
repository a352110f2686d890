// What the person running may do with a file, asked before a change or to
// say why a read failed.
#pragma once

#include <string>

namespace lantern {

// False when the file exists and its mode gives the person running no write
// permission: the owner's write bit for the owner, any write bit for the
// superuser (who could write anyway), the system's answer for anyone else. A
// whole-file save renames a new file over the old one, which the folder
// allows; a file that was made read-only must not be replaced that way.
bool MayReplaceFile(const std::string& path);

// Why a file cannot be read as a file, in words ("it does not exist", "it is
// a folder", "no permission to read it", ...); empty when it can be.
std::string WhyUnreadable(const std::string& path);

}  // namespace lantern
