// The small services every subsystem leans on: console text, the keyboard,
// the key-press abort, the progress percentage, the clock tick and the beep.
// They reach the PC only through its DOS and BIOS services and ports.
#pragma once

#include <cstdint>
#include <string>

#include "pc/dos_machine.h"

namespace verix {

class Services {
 public:
  explicit Services(pc::DosMachine& machine) : machine_(machine) {}
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  // Formatted printing to standard output.
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // One line to standard error: "verix: " and `text`.
  void printErrorLine(const std::string& text) { machine_.dosWriteError("verix: " + text + "\n"); }

  // Sets the console text attribute (14 yellow on black, 7 normal).
  void setTextAttribute(uint8_t attribute) { machine_.setTextAttribute(attribute); }

  // Polls, never waits.
  bool keyWaiting() { return machine_.dosKeyWaiting(); }
  // Waits for a key without echo; 0..255.
  int readKey() { return machine_.dosReadKey(); }

  // Drains every waiting key, then ends the run with `status` (the run
  // returns the display to text mode on its way out).
  [[noreturn]] void abortToText(int status);
  // A waiting key ends the run with status 0.
  void pollKeyAbort() {
    if (keyWaiting()) abortToText(0);
  }

  // Negative: start a display of `-value` steps at the cursor, printing
  // nothing. Zero or more: print "%" and the percentage in three columns,
  // then put the cursor back where the field begins.
  void progressShow(int32_t value);

  // Waits for the next tick of the BIOS clock (at most about 55 ms).
  void waitTick();

  // The closing beep: a 1000 Hz tone for one clock tick, or, where the
  // speaker reaches nobody, programmed and stopped at once.
  void beep();

 private:
  // The low 16 bits of the BIOS tick count.
  uint16_t readTickCount();
  // "%" and the percentage right-aligned in three places.
  void writeProgressField(int32_t percentage);

  pc::DosMachine& machine_;
  int32_t progressTotal_ = 0;
  uint16_t progressColumn_ = 0;  // 1-based, as the console numbers them
  uint16_t progressRow_ = 0;
};

}  // namespace verix
