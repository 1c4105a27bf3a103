/*
 * Runs the TARGA reader over one input and returns the first broken rule as text. targaReaderFault
 * loads the bytes into a memory file and reads the header on a machine that just collects printed
 * text; then it either judges how the reader ended or goes on to the rows. checkStoredRows records
 * rows in file order, and checkFetchedRows compares rows fetched by picture position with that
 * record, so it has to run second.
 */
#include "fuzz/targa_reader_target.h"

#include <algorithm>
#include <vector>

#include "driver/targa_input.h"
#include "fuzz/memory_file.h"
#include "pc/dos_machine.h"
#include "pc/registers.h"
#include "support/services.h"
#include "support/termination.h"

namespace verix::fuzz {

namespace {

// Rows read per pass, and their pixels, at most: a claimed size of
// 32767 x 32767 must not make one input take seconds.
constexpr int32_t kMaxRows = 64;
// Limits the rows by width: 1000 pixels across allow 8192 / 1000 = 8 rows.
constexpr int32_t kMaxPixels = 1 << 13;
constexpr int kRandomFetches = 16;
// What a row holds before each read: bytes the file cannot supply keep it.
constexpr uint8_t kUnread = 0xA5;

// The last message contains the name handed to TargaInput below, so the two must change together.
const char* const kReaderMessages[] = {"Something's not right...", "malloc <=0.", "Not enough memory.",
                                       "fuzz.tga is not a TARGA file!"};

// All the reader needs of a PC is somewhere to print its size line; a whole
// emulated PC would take most of the time of every input.
class ConsoleOnly final : public pc::DosMachine {
 public:
  uint8_t in(uint16_t) override { return 0xFF; }
  void out(uint16_t, uint8_t) override {}
  void outWord(uint16_t, uint16_t) override {}
  void int10(pc::Registers&) override {}
  void int1A(pc::Registers&) override {}
  uint8_t peek(uint16_t, uint16_t) override { return 0xFF; }
  uint16_t peekWord(uint16_t, uint16_t) override { return 0xFFFF; }
  void poke(uint16_t, uint16_t, uint8_t) override {}
  void pokeWord(uint16_t, uint16_t, uint16_t) override {}
  void disableInterrupts() override {}
  void enableInterrupts() override {}
  void halt() override {}
  bool speakerAudible() const override { return false; }
  bool dosKeyWaiting() override { return false; }
  uint8_t dosReadKey() override { return 0; }
  void dosWrite(std::string_view text) override { printed.append(text); }
  // Both streams go into one string, so an unexpected error text also spoils the comparison with
  // the size line.
  void dosWriteError(std::string_view text) override { printed.append(text); }
  void setTextAttribute(uint8_t) override {}

  std::string printed;
};

std::string rowName(int32_t k) { return "stored row " + std::to_string(k); }

// The rows as the census passes read them, twice, and as the plain reading
// gives them.
std::optional<std::string> checkStoredRows(TargaInput& targa, std::span<const uint8_t> file, int32_t rows,
                                           std::vector<uint8_t>& stored) {
  const size_t rowBytes = size_t(targa.sourceWidth()) * kBytesPerPixel;
  std::vector<uint8_t> row(rowBytes);
  stored.resize(rows * rowBytes);
  // The first pass records and the second compares, which shows whether rewindRows() really
  // restores the starting state.
  for (int pass = 0; pass < 2; ++pass) {
    targa.rewindRows();
    for (int32_t k = 0; k < rows; ++k) {
      // Without this, bytes left from the previous row could pass for data of this one.
      std::fill(row.begin(), row.end(), kUnread);
      targa.readNextRow(row.data());
      auto kept = stored.begin() + k * rowBytes;
      if (pass == 0) {
        std::copy(row.begin(), row.end(), kept);
      } else if (!std::equal(row.begin(), row.end(), kept)) {
        return rowName(k) + " differs in the second pass";
      }
    }
  }
  // Only rows of the other kinds are expected to equal the file's bytes, so a declared file is
  // done after the two passes.
  if (targa.kind() == TargaKind::Declared) return std::nullopt;
  for (int32_t k = 0; k < rows; ++k) {
    std::vector<uint8_t> expected(rowBytes, kUnread);
    // Clamping both ends leaves the marker where the file has run out. With 70 bytes and rows of
    // 21, row 2 takes bytes 60 to 69 and keeps 11 markers; row 3 is all markers.
    const size_t begin = std::min(file.size(), kPixelOffset + k * rowBytes);
    const size_t end = std::min(file.size(), begin + rowBytes);
    std::copy(file.begin() + begin, file.begin() + end, expected.begin());
    if (!std::equal(expected.begin(), expected.end(), stored.begin() + k * rowBytes)) {
      return rowName(k) + " is not the file's bytes";
    }
  }
  return std::nullopt;
}

// Picture rows fetched in an order drawn from `seed`.
std::optional<std::string> checkFetchedRows(TargaInput& targa, uint32_t seed, int32_t rows,
                                            const std::vector<uint8_t>& stored) {
  const int32_t height = targa.sourceHeight();
  const size_t rowBytes = size_t(targa.sourceWidth()) * kBytesPerPixel;
  const bool topRowFirst = (targa.imageDescriptor() & kTopRowFirst) != 0;
  uint32_t state = seed * 2654435761u + 1;
  for (int i = 0; i < kRandomFetches; ++i) {
    state = state * 1664525u + 1013904223u;
    const auto r = static_cast<int16_t>((state >> 8) % static_cast<uint32_t>(height));
    // The buffered row must be forgotten before the buffer is overwritten, or the fetch could take
    // the markers for a row it already holds.
    targa.forgetSourceRow();
    uint8_t* buffer = targa.rowBuffer().data();
    std::fill(buffer, buffer + rowBytes, kUnread);
    targa.fetchSourceRow(r);
    const int32_t rowsRead = targa.rowsRead();
    // Fetching the same row again must be served from the buffer, so the count of rows read may
    // not move.
    targa.fetchSourceRow(r);
    if (targa.rowsRead() != rowsRead) return "picture row " + std::to_string(r) + " is read again";
    // Stored rows count from the bottom unless the descriptor says otherwise: with height 5,
    // picture row 0 is stored row 4.
    const int32_t k = topRowFirst ? r : height - 1 - r;
    const uint8_t* row = targa.sourceRow();
    // Rows beyond the recorded ones are still fetched, but there is nothing to compare them with.
    if (k < rows && !std::equal(row, row + rowBytes, stored.begin() + k * rowBytes)) {
      return "picture row " + std::to_string(r) + " is not " + rowName(k);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> targaReaderFault(std::span<const uint8_t> input) {
  if (input.size() < kRowOrderBytes) return std::nullopt;
  const uint32_t seed = input[0] | input[1] << 8;
  const std::span<const uint8_t> bytes = input.subspan(kRowOrderBytes);
  static MemoryFile file;
  file.fill(bytes);

  ConsoleOnly machine;
  Services services(machine);
  TargaInput targa(services, file.handle(), "fuzz.tga");
  // Only the header and the buffer may end the run; a Termination thrown later, while rows are
  // read, is not caught here.
  try {
    targa.readTargaHeader();
    targa.allocateRowBuffer();
  } catch (const Termination& ending) {
    // A refusal passes only with status 1, the fatal flag and one of the known messages, all
    // together.
    const bool own = std::ranges::find(kReaderMessages, ending.message) != std::end(kReaderMessages);
    if (ending.status == 1 && ending.fatal && own) return std::nullopt;
    return "ended with status " + std::to_string(ending.status) + ": '" + ending.message + "'";
  }
  const int32_t width = targa.sourceWidth();
  const int32_t height = targa.sourceHeight();
  const std::string sizeLine = " * Image size is " + std::to_string(width) + "x" + std::to_string(height) + ".\n";
  if (machine.printed != sizeLine) return "printed '" + machine.printed + "'";
  if (targa.rowBuffer().size() != width * kBytesPerPixel) return "a row buffer of the wrong size";
  // At least one row is read even when the width exceeds kMaxPixels. The division needs a width
  // above 0, as the random fetches need such a height.
  const int32_t rows = std::min({height, kMaxRows, std::max(1, kMaxPixels / width)});
  std::vector<uint8_t> stored;
  if (auto fault = checkStoredRows(targa, bytes, rows, stored)) return fault;
  return checkFetchedRows(targa, seed, rows, stored);
}

}  // namespace verix::fuzz
