// The README and the manual pages against the programs and the card table:
// their copies of the usage screen, of verix-pc --help and of the card list,
// the number of cards written out as a word, and each card's memory, so
// that a line changed in one place only fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pc/video_card.h"
#include "tests/run_program.h"
#include "tools/word_lists.h"

namespace verix {
namespace {

using testing::runProgram;

const std::filesystem::path kSource = VERIX_SOURCE_DIR;

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The fenced code blocks of a Markdown file, each as its lines with their
// line breaks.
std::vector<std::string> codeBlocks(const std::string& markdown) {
  std::vector<std::string> blocks;
  bool inside = false;
  for (const std::string& line : linesOf(markdown)) {
    if (line.starts_with("```")) {
      if (!inside) blocks.emplace_back();
      inside = !inside;
    } else if (inside) {
      blocks.back() += line + "\n";
    }
  }
  return blocks;
}

// The one block whose first non-empty line starts with `opening`.
std::string blockStartingWith(const std::vector<std::string>& blocks, const std::string& opening) {
  std::string found;
  for (const std::string& block : blocks) {
    size_t start = block.find_first_not_of('\n');
    if (start != std::string::npos && block.compare(start, opening.size(), opening) == 0) {
      EXPECT_TRUE(found.empty()) << "two blocks start with " << opening;
      found = block;
    }
  }
  EXPECT_FALSE(found.empty()) << "no block starts with " << opening;
  return found;
}

// The text with every line break a blank and every run of blanks one.
std::string collapseBlanks(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// --- A manual page as text ----------------------------------------------------
//
// Enough of man(7) for these pages: sections, tagged paragraphs, the font
// macros, and the escapes they use.

// The characters an escape stands for.
std::string unescape(const std::string& source) {
  static const std::map<std::string, std::string> kNamed = {{"mu", "x"}, {"lq", "\""}, {"rq", "\""}};
  std::string text;
  for (size_t i = 0; i < source.size(); ++i) {
    if (source[i] != '\\' || i + 1 == source.size()) {
      text += source[i];
      continue;
    }
    char next = source[++i];
    if (next == '-' || next == '~' || next == ' ' || next == 'e') {
      text += next == '-' ? "-" : next == 'e' ? "\\" : " ";
    } else if (next == 'f' && i + 1 < source.size()) {
      ++i;  // a font change: \fB, \fI, \fR, \fP
    } else if (next == '(' && i + 2 < source.size()) {
      auto named = kNamed.find(source.substr(i + 1, 2));
      text += named == kNamed.end() ? "?" : named->second;
      i += 2;
    }
    // \& and \c print nothing (\c is handled where lines are joined).
  }
  return text;
}

// A macro's arguments, split at blanks, double quotes keeping blanks in.
std::vector<std::string> argumentsOf(const std::string& rest) {
  std::vector<std::string> arguments;
  std::string current;
  bool quoted = false, any = false;
  for (char c : rest) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any) arguments.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) arguments.push_back(current);
  return arguments;
}

// One paragraph of a manual page: its tag (for .TP) and its text.
struct Paragraph {
  std::string tag;
  std::string text;
};

// A section: its paragraphs in order.
using ManPage = std::map<std::string, std::vector<Paragraph>>;

ManPage readManPage(const std::filesystem::path& path) {
  ManPage page;
  std::vector<Paragraph>* section = nullptr;
  bool tagNext = false;
  bool joinNext = false;
  auto add = [&](const std::string& source) {
    if (section == nullptr) return;
    bool join = source.ends_with("\\c");
    std::string text = unescape(join ? source.substr(0, source.size() - 2) : source);
    if (section->empty()) section->emplace_back();
    Paragraph& paragraph = section->back();
    std::string& into = tagNext ? paragraph.tag : paragraph.text;
    if (!into.empty() && !joinNext) into += " ";
    into += text;
    joinNext = join;
    if (!join) tagNext = false;
  };
  for (const std::string& line : linesOf(readText(path))) {
    if (!line.starts_with(".")) {
      add(line);
      continue;
    }
    size_t blank = line.find(' ');
    const std::string macro = line.substr(1, blank == std::string::npos ? std::string::npos : blank - 1);
    const std::vector<std::string> arguments =
        argumentsOf(blank == std::string::npos ? std::string() : line.substr(blank + 1));
    if (macro == "SH") {
      section = &page[arguments.empty() ? "" : arguments[0]];
      section->emplace_back();
    } else if (macro == "TP" || macro == "PP" || macro == "IP") {
      if (section != nullptr) section->emplace_back();
      tagNext = macro == "TP";
    } else if (macro == "B" || macro == "I") {
      std::string joined;
      for (const std::string& a : arguments) joined += (joined.empty() ? "" : " ") + a;
      add(joined);
    } else if (macro.size() == 2 && std::string("BIR").find(macro[0]) != std::string::npos &&
               std::string("BIR").find(macro[1]) != std::string::npos) {
      std::string joined;  // alternating fonts: the arguments run together
      for (const std::string& a : arguments) joined += a;
      add(joined);
    }
    // .TH, .RS, .RE, .EX, .EE, .br: layout only.
  }
  for (auto& [name, paragraphs] : page) {
    for (Paragraph& p : paragraphs) {
      p.tag = collapseBlanks(p.tag);
      p.text = collapseBlanks(p.text);
    }
    std::erase_if(paragraphs, [](const Paragraph& p) { return p.tag.empty() && p.text.empty(); });
  }
  return page;
}

std::string sectionText(const ManPage& page, const std::string& name) {
  std::string text;
  auto section = page.find(name);
  if (section == page.end()) return text;
  for (const Paragraph& p : section->second) text += p.tag + " " + p.text + "\n";
  return text;
}

std::vector<std::string> tagsOf(const ManPage& page, const std::string& section) {
  std::vector<std::string> tags;
  auto found = page.find(section);
  if (found == page.end()) return tags;
  for (const Paragraph& p : found->second) {
    if (!p.tag.empty()) tags.push_back(p.tag);
  }
  return tags;
}

const Paragraph* taggedParagraph(const ManPage& page, const std::string& section, const std::string& tag) {
  auto found = page.find(section);
  if (found == page.end()) return nullptr;
  for (const Paragraph& p : found->second) {
    if (p.tag == tag) return &p;
  }
  return nullptr;
}

// The long options ("--card") named in a text, in order, each once.
std::vector<std::string> longOptions(const std::string& text) {
  std::vector<std::string> options;
  for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
    size_t end = at + 2;
    while (end < text.size() && (std::islower(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
    std::string option = text.substr(at, end - at);
    if (option.size() > 2 && std::find(options.begin(), options.end(), option) == options.end()) {
      options.push_back(option);
    }
    at = end - 2;
  }
  return options;
}

// --- The card table in words ---------------------------------------------------

std::string sizesText(const std::vector<int>& sizes) {
  std::vector<std::string> numbers;
  for (int kb : sizes) numbers.push_back(std::to_string(kb));
  return listed(numbers, "or");
}

std::string numberWord(size_t n) {
  static const char* const kWords[] = {"zero",     "one",      "two",      "three",      "four",       "five",
                                       "six",      "seven",    "eight",    "nine",       "ten",        "eleven",
                                       "twelve",   "thirteen", "fourteen", "fifteen",    "sixteen",    "seventeen",
                                       "eighteen", "nineteen", "twenty",   "twenty-one", "twenty-two", "twenty-three"};
  return n < std::size(kWords) ? kWords[n] : std::to_string(n);
}

// What the table says in the manual's words.
struct CardMemory {
  std::vector<int> everySize;              // every size any card can have
  int usualDefault = 0;                    // the default of most cards
  std::vector<std::string> limitedCards;   // cards without every size
  std::vector<std::string> otherDefaults;  // "2048 on vesa", for cards with every size
  std::vector<std::string> limitedSizes;   // "vga and vega have 256 only"
};

CardMemory cardMemory() {
  CardMemory memory;
  std::map<int, int> defaults;
  for (const pc::CardModel& model : pc::cardModels()) {
    for (int kb : model.memorySizesKb) {
      if (std::find(memory.everySize.begin(), memory.everySize.end(), kb) == memory.everySize.end()) {
        memory.everySize.push_back(kb);
      }
    }
    ++defaults[model.defaultMemoryKb];
  }
  std::sort(memory.everySize.begin(), memory.everySize.end());
  memory.usualDefault =
      std::max_element(defaults.begin(), defaults.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  std::vector<std::pair<std::vector<int>, std::vector<std::string>>> limited;  // sizes, cards
  for (const pc::CardModel& model : pc::cardModels()) {
    if (model.memorySizesKb != memory.everySize) {
      memory.limitedCards.push_back(model.name);
      auto group =
          std::find_if(limited.begin(), limited.end(), [&](auto& g) { return g.first == model.memorySizesKb; });
      if (group == limited.end()) group = limited.insert(limited.end(), {model.memorySizesKb, {}});
      group->second.push_back(model.name);
    } else if (model.defaultMemoryKb != memory.usualDefault) {
      memory.otherDefaults.push_back(std::to_string(model.defaultMemoryKb) + " on " + model.name);
    }
  }
  for (const auto& [sizes, names] : limited) {
    memory.limitedSizes.push_back(listed(names, "and") + (names.size() == 1 ? " has " : " have ") + sizesText(sizes) +
                                  " only");
  }
  return memory;
}

// --- The documents -------------------------------------------------------------

class DocumentationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    readme_ = readText(kSource / "README.md");
    ASSERT_FALSE(readme_.empty());
    verixPage_ = readManPage(kSource / "man" / "verix.1");
    verixPcPage_ = readManPage(kSource / "man" / "verix-pc.1");
    ASSERT_FALSE(verixPage_.empty());
    ASSERT_FALSE(verixPcPage_.empty());
  }

  static std::string usageScreen() { return runProgram(VERIX_BINARY, {}).output; }
  static std::string help() { return runProgram(VERIX_PC_BINARY, {"--help"}).output; }

  std::string readme_;
  ManPage verixPage_;
  ManPage verixPcPage_;
};

TEST_F(DocumentationTest, TheReadmeShowsTheUsageScreenAndTheHelpAsTheProgramsPrintThem) {
  const std::vector<std::string> blocks = codeBlocks(readme_);
  const std::string usage = usageScreen();
  ASSERT_TRUE(usage.starts_with("\nVERIX 1.0 ("));
  EXPECT_EQ(blockStartingWith(blocks, "VERIX 1.0 ("), usage);
  EXPECT_EQ(blockStartingWith(blocks, "usage: verix-pc"), help());

  // The command line the README opens its use with is the usage screen's.
  const std::vector<std::string> usageLines = linesOf(usage);
  for (const std::string& line : linesOf(blockStartingWith(blocks, "VERIX infile"))) {
    SCOPED_TRACE(line);
    EXPECT_NE(std::find(usageLines.begin(), usageLines.end(), " " + line), usageLines.end());
  }
}

// verix-pc's options as its help names them: the usage lines and the list
// name the same, and the manual page's synopsis and options name those
// and --help.
TEST_F(DocumentationTest, TheManualPagesNameTheOptionsOfTheirPrograms) {
  const std::string text = help();
  const std::vector<std::string> usageOptions = longOptions(text.substr(0, text.find("\n\n")));
  std::string listLines;
  for (const std::string& line : linesOf(text)) {
    if (line.starts_with("  --")) listLines += line.substr(0, line.find('=')) + "\n";
  }
  EXPECT_EQ(longOptions(listLines), usageOptions);
  std::vector<std::string> withHelp = usageOptions;
  withHelp.push_back("--help");
  EXPECT_EQ(longOptions(sectionText(verixPcPage_, "SYNOPSIS")), withHelp);
  std::string optionTags;
  for (const std::string& tag : tagsOf(verixPcPage_, "OPTIONS")) optionTags += tag + "\n";
  EXPECT_EQ(longOptions(optionTags), withHelp);

  // verix: the usage screen's options and modes, in the manual's synopsis
  // and options.
  std::string usageOptionLetters, usageModes;
  for (const std::string& line : linesOf(usageScreen())) {
    if (line.starts_with(" VERIX infile")) {
      for (size_t at = line.find("[-"); at != std::string::npos; at = line.find("[-", at + 1)) {
        usageOptionLetters += line[at + 2];
      }
    } else if (line.starts_with(" -d") && line.size() > 3 && std::isdigit(static_cast<unsigned char>(line[3]))) {
      usageModes += line[3];
    }
  }
  ASSERT_EQ(usageOptionLetters, "odx");
  std::string synopsisLetters;
  const std::string synopsis = sectionText(verixPage_, "SYNOPSIS");
  for (size_t at = synopsis.find("[-"); at != std::string::npos; at = synopsis.find("[-", at + 1)) {
    if (synopsis[at + 2] != '-') synopsisLetters += synopsis[at + 2];
  }
  EXPECT_EQ(synopsisLetters, usageOptionLetters);
  std::string tagLetters, tagModes;
  for (const std::string& tag : tagsOf(verixPage_, "OPTIONS")) {
    if (tag.size() > 1 && tag[0] == '-' && tag[1] != '-') tagLetters += tag[1];
    if (tag.size() == 1 && std::isdigit(static_cast<unsigned char>(tag[0]))) tagModes += tag;
  }
  for (char letter : usageOptionLetters) EXPECT_NE(tagLetters.find(letter), std::string::npos) << "-" << letter;
  EXPECT_EQ(tagModes, usageModes);
}

TEST_F(DocumentationTest, TheCardListAndTheNumberOfCardsAreTheTables) {
  const std::string text = help();
  const std::string cardsLine = linesOf(text).back();
  std::vector<std::string> listed;
  std::istringstream words(cardsLine);
  std::string word;
  words >> word;
  EXPECT_EQ(word, "Cards:");
  while (words >> word) listed.push_back(word);
  EXPECT_EQ(listed, pc::cardNames());

  std::vector<std::string> entries;
  for (const std::string& tag : tagsOf(verixPcPage_, "CARDS")) entries.push_back(tag);
  EXPECT_EQ(entries, pc::cardNames());

  // Every "<number> cards" in the README and the manual page: the table's.
  const std::string count = numberWord(pc::cardNames().size());
  std::string manual;
  for (const auto& [name, paragraphs] : verixPcPage_) manual += sectionText(verixPcPage_, name);
  for (const auto& [document, text] : {std::pair{"README.md", readme_}, std::pair{"verix-pc.1", manual}}) {
    std::string lower;
    for (char c : collapseBlanks(text)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    int counts = 0;
    for (size_t at = lower.find(" cards"); at != std::string::npos; at = lower.find(" cards", at + 1)) {
      size_t start = lower.find_last_of(" \n", at - 1);
      start = start == std::string::npos ? 0 : start + 1;
      const std::string number = lower.substr(start, at - start);
      bool isNumber = false;
      for (size_t n = 0; n <= 100 && !isNumber; ++n) isNumber = number == numberWord(n);
      if (!isNumber) continue;
      ++counts;
      EXPECT_EQ(number, count) << document << ": \"" << number << " cards\"";
    }
    EXPECT_GT(counts, 0) << document << " says nowhere how many cards there are";
  }
}

// The manual's memory sizes and defaults, and the README's memory of the
// card verix runs on, are the card table's.
TEST_F(DocumentationTest, EachCardsMemoryIsItsRowOfTheCardTable) {
  const CardMemory memory = cardMemory();
  const Paragraph* option = taggedParagraph(verixPcPage_, "OPTIONS", "--memory=KB");
  ASSERT_NE(option, nullptr);
  std::string expected = "The card's display memory: " + sizesText(memory.everySize) + ". It is " +
                         std::to_string(memory.usualDefault) + " unless given";
  for (const std::string& other : memory.otherDefaults) expected += ", " + other;
  if (!memory.limitedSizes.empty()) expected += ", and " + listed(memory.limitedSizes, "and");
  EXPECT_EQ(option->text, expected + ".");

  const std::string cards = sectionText(verixPcPage_, "CARDS");
  if (!memory.limitedCards.empty()) {
    const std::string sentence =
        "Every card but " + listed(memory.limitedCards, "and") + " can have " + sizesText(memory.everySize) + " KB.";
    EXPECT_NE(cards.find(sentence), std::string::npos) << sentence << "\nin:\n" << cards;
  }
  for (const pc::CardModel& model : pc::cardModels()) {
    SCOPED_TRACE(model.name);
    const Paragraph* entry = taggedParagraph(verixPcPage_, "CARDS", model.name);
    ASSERT_NE(entry, nullptr);
    if (model.memorySizesKb != memory.everySize) {
      EXPECT_NE(entry->text.find(sizesText(model.memorySizesKb) + " KB"), std::string::npos) << entry->text;
    } else if (model.defaultMemoryKb != memory.usualDefault) {
      EXPECT_NE(entry->text.find(std::to_string(model.defaultMemoryKb) + " KB unless given"), std::string::npos)
          << entry->text;
    }
  }

  const pc::CardConfig verixCard;
  const std::string verixMemory = "with " + std::to_string(verixCard.memoryKb) + " KB of display memory";
  EXPECT_NE(sectionText(verixPage_, "DESCRIPTION").find(verixMemory), std::string::npos) << verixMemory;
  const std::string readmeMemory = "with " + std::to_string(verixCard.memoryKb / 1024) + " MB of display memory";
  EXPECT_NE(collapseBlanks(readme_).find(readmeMemory), std::string::npos) << readmeMemory;
}

}  // namespace
}  // namespace verix
