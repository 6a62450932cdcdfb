// Names of the automatic download's directories and files under the target folder.
#pragma once

#include <string>

// A device folder or document name as a file-name part: backslash, slash, colon, asterisk,
// question mark, less-than, greater-than, vertical bar, double quote and control characters
// become "_"; a name of only dots and blanks (or empty) becomes "_" per character, so that it
// never names the folder itself or its parent.
std::string SanitiseName(const std::string& name);

// `path` (a Windows path) with "." and ".." components resolved; false when ".." would leave
// the drive or root.
bool ResolvePath(const std::string& path, std::string* resolved);
// True when `path` lies inside `target` after both were resolved.
bool IsUnderTarget(const std::string& target, const std::string& path);

// Makes *base unique for `extension`: base + extension, else base + "-1" + extension, "-2"...,
// the first that does not exist (*base changed in place). False when no free name was found.
bool MakeUniqueName(std::string* base, const std::string& extension);
