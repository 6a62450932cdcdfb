// The backup conversion's core, without the window: the document's three tables into the two
// exchange files. The export runs it on a worker behind the progress dialog.
#pragma once

#include <cstdint>
#include <string>

#include "plat/xmldom.h"

namespace abmanager {

class BackupProgress {
 public:
  virtual ~BackupProgress() = default;
  virtual void SetRange(std::int32_t upper) {}
  virtual void Step() {}
  virtual bool Cancelled() { return false; }
  // The pause after every row (5 ms in the product; tests pass 0).
  virtual void Pause() {}
};

// Loads a backup file: nullopt-like empty document when it is missing, larger than the cap or
// not well-formed (no DTD is read, no entity fetched).
plat::xml::Document LoadBackup(const std::u16string& path);

// Writes the contact and the group exchange file (paths given) from the loaded document;
// the result codes of fnGetAddrBook.
std::int32_t ConvertBackupDocument(const plat::xml::Document& document, const std::u16string& contact_file,
                                   const std::u16string& group_file, BackupProgress& progress);

}  // namespace abmanager
