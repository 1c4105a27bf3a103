// The GIF file of a run. A name that does not exist yet is created when the
// output is opened, so that one that cannot be is refused there, and then
// written in place; if the writing ends before anything was written to it,
// the name is taken away again. An existing regular file is never written
// over: the new file is written beside it, in the same folder, under no
// name (O_TMPFILE) or, where the file system cannot do that, under a hidden
// name `.NAME.verix-XXXXXX`; one rename puts it in place once the
// writing ends. Until then the old file is whole and readable, and a run
// that dies any way at all leaves it so. Outputs that are not regular files
// (FIFOs, terminals, devices, a process's open file such as /dev/stdout)
// are written in place.
#pragma once

#include <sys/stat.h>

#include <string>

#include "support/files.h"

namespace verix {

class OutputFile {
 public:
  // How an existing file's replacement is made: without a name where the
  // file system can, or always under a hidden one (for the tests of that
  // fallback).
  enum class Replacement { kUnnamedWherePossible, kHiddenName };

  explicit OutputFile(Replacement replacement = Replacement::kUnnamedWherePossible) : replacement_(replacement) {}
  // Throws away a replacement that was not put in place.
  ~OutputFile() { close(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens or creates `path` for writing (through a link to no file, the
  // file the link names is created). An existing regular file must be
  // one this process may write; its replacement starts empty with the old
  // file's permission bits (and owner, where the process may set it), in
  // the folder of the file a symbolic link reaches. False, with
  // errorNumber() and failedName() (the output, or the folder where its
  // replacement could not be made), when it cannot be done.
  [[nodiscard]] bool open(const std::string& path);
  // Where the bytes go; -1 while nothing is open.
  int handle() const { return handle_.get(); }
  bool isOpen() const { return handle_.isOpen(); }
  // True while the bytes go to a replacement of an existing file.
  bool replacesExisting() const { return replacing_; }

  // A replacement under a hidden name, or a new file while it is still
  // empty, is removed by a signal that ends the program; a handler set
  // since the open (the terminal's, once the screen went to graphics) is
  // put behind the one that removes it. Call before the writing begins;
  // nothing for any other output.
  void claimSignals();

  // Ends the writing: the replacement takes the old file's name, with one
  // rename, if anything was written to it (a run that wrote nothing leaves
  // the old file, or no file where none stood). Then closes. False, with
  // errno saying why, when the rename failed; the old file is then as it
  // was.
  [[nodiscard]] bool putInPlace();
  // Ends the writing without putting anything in place: the old file stays
  // as it was, a file written in place keeps what was written. Nothing when
  // none is open. Either way a regular file written in place is cut after
  // the bytes written, if any were, and a file the open created that is
  // still empty loses its name again, if the name still reaches it.
  void close();

  int errorNumber() const { return errorNumber_; }
  const std::string& failedName() const { return failedName_; }

 private:
  bool failed(int errorNumber, std::string name);
  // Creates the new file `path`; false, with errno, when it cannot.
  bool createNew(const std::string& path);
  // The replacement of the regular file `old` (as fstat saw it), whose
  // name (links followed) is `target`.
  bool openReplacement(const struct stat& old, const std::string& target);
  // Gives the unnamed replacement a hidden name in the folder.
  bool nameUnnamed();
  // Removes the replacement's hidden name, if it has one.
  void forgetHiddenName();
  // Removes the name of the file the open created, if it still reaches
  // that file and nothing was written to it.
  void forgetEmptyNewFile();

  Replacement replacement_;
  FileHandle handle_;
  bool replacing_ = false;
  // The open created the file, which has this device and inode.
  bool created_ = false;
  dev_t createdDevice_ = 0;
  ino_t createdInode_ = 0;
  // Of a replacement or a created file: the folder and the name in it (the
  // old file's, or the created one's); of a replacement, the hidden name it
  // has (empty while it has none).
  FileHandle folder_;
  std::string name_;
  std::string hiddenName_;
  int errorNumber_ = 0;
  std::string failedName_;
};

}  // namespace verix
