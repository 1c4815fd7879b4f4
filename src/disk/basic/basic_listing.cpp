#include "disk/basic/basic_listing.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/hex.hpp"
#include "disk/basic/basic_keywords.hpp"
#include "disk/basic/basic_numbers.hpp"
#include "disk/basic/basic_slots.hpp"
#include "disk/basic/basic_text.hpp"
#include "disk/basic/basic_tokeniser.hpp"
#include "disk/record/sam_text.hpp"

namespace samdsk {
namespace {

using basic_text::isDigit;
using basic_text::isLetter;

constexpr int kLineNumberColumns = 5;

namespace text_byte = basic_text;
using basic_number::Form;
using basic_number::Literal;
using keywords::Token;
constexpr std::size_t kFormBytes = basic_number::kFormBytes;
constexpr unsigned char kOpenBracket = '[';
constexpr unsigned char kBlank = ' ';

using basic_text::isNameCharacter;

using basic_text::isShownCharacter;

// ---------------------------------------------------------------------------
// A line cut into pieces: each a run of its stored bytes that the listing
// shows as one (a keyword, one byte, a hidden form, a control code with its
// operands), with what the bytes around it say of how it must show for the
// line to read back.

struct Piece {
  enum class Kind {
    kKeyword,  // a token with a word
    kByte,     // one byte: a character, or a code
    kForm,     // 14 and five bytes in a statement
    kCodes,    // bytes that only show as codes: a control code and its operands, a token
               // with no word
  };
  // Where a form stands, for how it shows.
  enum class Place {
    kAfterLiteral,  // after a number's text, right after it or past blanks
    kAfterName,     // right after a name's characters
    kAlone,         // after anything else a number may follow
    kMisplaced,     // at the line's start or right after a keyword: no text gives it
  };

  Kind kind;
  std::size_t begin;  // in the line's text
  std::size_t end;
  Token token{};               // kKeyword
  bool spaced = false;         // kKeyword: one the listing spaces, whose blanks are its own
  bool operandsShown = false;  // kCodes: a control code, whose operands show as characters
                               // where they are printable
  // kByte:
  bool inStatement = false;
  bool needsCode = false;        // shows as {N} whatever the mode
  bool codeWithNumbers = false;  // ... and as {N} where hidden numbers show: the first
                                 // character of digits no form follows, or of a name the
                                 // tokeniser would give a slot the line does not hold
  // kForm:
  Place place = Place::kAlone;
  bool hiddenWithNumbers = false;  // the tokeniser writes these very bytes here from the text
  int level = 0;  // how plainly it shows: raised where the line would not read back
};

class LineSegmenter {
 public:
  // Cuts `text` into `pieces`, whose room is used again.
  LineSegmenter(std::string_view text, std::vector<Piece>& pieces) : text_(text), pieces_(pieces) {
    pieces_.clear();
  }

  // The pieces of the line's text; a 13 as its last byte ends the line and
  // is in none.
  void cut() {
    std::size_t at = 0;
    while (at < text_.size()) {
      const auto byte = static_cast<unsigned char>(text_[at]);
      if (byte == text_byte::kLineEnd && at + 1 == text_.size()) break;
      if (const auto operands = static_cast<std::size_t>(text_byte::controlOperands(byte))) {
        const std::size_t end = std::min(text_.size(), at + 1 + operands);
        Piece piece{Piece::Kind::kCodes, at, end};
        piece.operandsShown = true;
        add(piece);
        at = end;
        continue;
      }
      if (mode_ == Mode::kStatement) {
        at = statementPiece(at);
        continue;
      }
      Piece piece{Piece::Kind::kByte, at, at + 1};
      piece.needsCode = !isShownCharacter(byte) || (afterRem_ && byte == kBlank);
      if (byte != kBlank) afterRem_ = false;
      add(piece);
      if (mode_ == Mode::kString && byte == text_byte::kQuote) mode_ = Mode::kStatement;
      ++at;
    }
    markBlanksBesideKeywords();
  }

 private:
  enum class Mode { kStatement, kString, kRemark };

  void add(Piece piece) { pieces_.push_back(piece); }

  std::size_t statementPiece(std::size_t at) {
    const auto byte = static_cast<unsigned char>(text_[at]);
    if (formStartsAt(at)) {
      form(at);
      return at + 1 + kFormBytes;
    }
    if (byte == token::kPrefix && at + 1 < text_.size()) {
      const auto next = static_cast<unsigned char>(text_[at + 1]);
      if (next >= token::kFirstPrefixed && next <= token::kLastPrefixed) {
        if (keywords::prefixedWord(next - (token::kFirstPrefixed - 1)) == keywords::kUnnamed) {
          add({Piece::Kind::kCodes, at, at + 2});
          other(0);
        } else {
          keyword(at, at + 2, Token{true, next});
        }
        return at + 2;
      }
    }
    if (byte >= token::kFirstMain && byte <= token::kLastMain &&
        keywords::mainWord(byte - (token::kFirstMain - 1)) != keywords::kUnnamed) {
      keyword(at, at + 1, Token{false, byte});
      if (byte == text_byte::kRem) {
        mode_ = Mode::kRemark;
        afterRem_ = true;
      }
      return at + 1;
    }
    if (const std::optional<Literal> literal =
            basic_number::literalAt(text_.substr(0, lineEnd()), at, previous_, binaryDigitsNext_)) {
      const std::size_t length =
          basic_number::literalLength(text_.substr(0, lineEnd()), at, *literal);
      for (std::size_t i = at; i < at + length; ++i) character(i);
      literal_ = {*literal, at, at + length};
      std::size_t formAt = at + length;
      while (formAt < lineEnd() && text_[formAt] == ' ') ++formAt;
      if (!formStartsAt(formAt)) pieces_[pieces_.size() - length].codeWithNumbers = true;
      return at + length;
    }
    const bool wordStart = !isNameCharacter(previous_);
    if (isLetter(static_cast<char>(byte)) && wordStart) {
      std::size_t end = at;
      while (end < lineEnd() && isNameCharacter(text_[end]) && text_[end] != '$') ++end;
      if (end < lineEnd() && text_[end] == '$') ++end;
      const std::size_t first = pieces_.size();
      for (std::size_t i = at; i < end; ++i) character(i);
      std::size_t after = end;
      if (formStartsAt(after)) after += 1 + kFormBytes;
      while (after < lineEnd() && text_[after] == ' ') ++after;
      const char next = after < lineEnd() ? text_[after] : '\0';
      nameSlot_ = slots_.name(text_.substr(at, end - at), next).has_value();
      if (nameSlot_ && !formStartsAt(end)) pieces_[first].codeWithNumbers = true;
      nameEnd_ = end;
      return end;
    }
    Piece& piece = character(at);
    if (byte == kOpenBracket) {
      // "[=" and "[#" open a form: a bracket that would read as one shows
      // as a code.
      std::size_t next = at + 1;
      while (formStartsAt(next)) next += 1 + kFormBytes;
      piece.needsCode =
          piece.needsCode || (next < lineEnd() && (text_[next] == '=' || text_[next] == '#'));
    }
    if (byte == text_byte::kQuote) mode_ = Mode::kString;
    if (isNameCharacter(static_cast<char>(byte))) {
      slots_.nameWithoutSlot();
    } else if (byte != kBlank) {
      slots_.character(byte);
    }
    return at + 1;
  }

  // Where the line's text ends before its 13.
  std::size_t lineEnd() const {
    return !text_.empty() && static_cast<unsigned char>(text_.back()) == text_byte::kLineEnd
               ? text_.size() - 1
               : text_.size();
  }

  bool formStartsAt(std::size_t at) const {
    return at < lineEnd() && static_cast<unsigned char>(text_[at]) == text_byte::kNumberMarker &&
           at + 1 + kFormBytes <= lineEnd();
  }

  Piece& character(std::size_t at) {
    const auto byte = static_cast<unsigned char>(text_[at]);
    Piece piece{Piece::Kind::kByte, at, at + 1};
    piece.inStatement = true;
    piece.needsCode = !isShownCharacter(byte);
    add(piece);
    other(isShownCharacter(byte) ? static_cast<char>(byte) : '\0');
    if (byte != kBlank) binaryDigitsNext_ = false;
    return pieces_.back();
  }

  void keyword(std::size_t begin, std::size_t end, Token token) {
    Piece piece{Piece::Kind::kKeyword, begin, end};
    piece.token = token;
    piece.spaced = keywords::spacedToken(token, false).setsLineStart;
    add(piece);
    other(0);
    binaryDigitsNext_ = token == Token{true, text_byte::kBin};
    slots_.keyword(token);
  }

  void form(std::size_t at) {
    Piece piece{Piece::Kind::kForm, at, at + 1 + kFormBytes};
    const std::string_view bytes = text_.substr(at + 1, kFormBytes);
    const Piece* before = pieces_.empty() ? nullptr : &pieces_.back();
    if (literal_ && blanksOnlyBetween(literal_->end, at)) {
      piece.place = Piece::Place::kAfterLiteral;
      const std::optional<Form> own = basic_number::literalForm(
          text_.substr(literal_->begin, literal_->end - literal_->begin), literal_->kind);
      piece.hiddenWithNumbers =
          literal_->end == at && own && std::string_view(own->data(), own->size()) == bytes;
    } else if (nameEnd_ == at) {
      piece.place = Piece::Place::kAfterName;
      piece.hiddenWithNumbers = nameSlot_;
    } else if (before == nullptr || before->kind == Piece::Kind::kKeyword) {
      piece.place = Piece::Place::kMisplaced;
    }
    add(piece);
    other(0);
    binaryDigitsNext_ = false;
    slots_.other();
  }

  bool blanksOnlyBetween(std::size_t from, std::size_t to) const {
    for (std::size_t i = from; i < to; ++i) {
      if (text_[i] != ' ') return false;
    }
    return true;
  }

  // After a piece: the character it stored as the tokeniser follows it (0
  // for a code, a token or a form), which says whether a number or a name
  // may start next.
  void other(char stored) { previous_ = stored; }

  // A run of blanks right after a keyword the listing spaces, right before
  // one, or at the line's start: none of them is stored from text, so
  // each shows as {32}.
  void markBlanksBesideKeywords() {
    std::size_t i = 0;
    while (i < pieces_.size()) {
      if (!isBlankPiece(i)) {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < pieces_.size() && isBlankPiece(end)) ++end;
      const bool afterKeyword = i == 0 || isSpacedKeyword(i - 1);
      const bool beforeKeyword = end < pieces_.size() && isSpacedKeyword(end);
      if (afterKeyword || beforeKeyword) {
        for (std::size_t j = i; j < end; ++j) pieces_[j].needsCode = true;
      }
      i = end;
    }
  }
  bool isBlankPiece(std::size_t i) const {
    return pieces_[i].kind == Piece::Kind::kByte && pieces_[i].inStatement &&
           text_[pieces_[i].begin] == ' ';
  }
  bool isSpacedKeyword(std::size_t i) const {
    return pieces_[i].kind == Piece::Kind::kKeyword && pieces_[i].spaced;
  }

  struct LiteralSpan {
    Literal kind;
    std::size_t begin;
    std::size_t end;
  };

  std::string_view text_;
  std::vector<Piece>& pieces_;
  Mode mode_ = Mode::kStatement;
  bool afterRem_ = false;               // nothing but blanks since REM
  char previous_ = 0;                   // the last character stored, 0 after a code, token or form
  bool binaryDigitsNext_ = false;       // BIN was the last keyword, blanks at most since
  std::optional<LiteralSpan> literal_;  // the last number's text
  std::size_t nameEnd_ = std::string_view::npos;  // where the last name ended
  bool nameSlot_ = false;                         // the tokeniser gives that name a slot
  basic_slots::NameSlots slots_;
};

// ---------------------------------------------------------------------------
// The pieces as text, each as plainly as its level says.

class LineRenderer {
 public:
  explicit LineRenderer(bool showHiddenNumbers) : showHiddenNumbers_(showHiddenNumbers) {}

  // The line whose pieces are rendered next.
  void startLine(std::string_view text) { text_ = text; }

  // How many levels above the first a piece can show at.
  int highestLevel(const Piece& piece) const {
    switch (piece.kind) {
      case Piece::Kind::kKeyword:
      case Piece::Kind::kByte:
        return 1;
      case Piece::Kind::kCodes:
        return piece.operandsShown ? 1 : 0;
      case Piece::Kind::kForm:
        return showHiddenNumbers_ ? 2 : 0;
    }
    return 0;
  }

  // The line's text; `starts` gets where each piece's text starts in it.
  const std::string& render(const std::vector<Piece>& pieces, std::vector<std::size_t>& starts) {
    out_.clear();
    lineStart_ = true;
    keywordSpaceEnd_ = std::string::npos;
    starts.clear();
    for (const Piece& piece : pieces) {
      starts.push_back(out_.size());
      switch (piece.kind) {
        case Piece::Kind::kKeyword:
          keyword(piece);
          break;
        case Piece::Kind::kByte:
          byte(piece);
          break;
        case Piece::Kind::kForm:
          form(piece);
          break;
        case Piece::Kind::kCodes:
          if (piece.operandsShown && piece.level == 0) {
            control(piece);
          } else {
            codes(piece);
          }
          break;
      }
    }
    // The space that the keyword rules put after a line's last word.
    if (out_.size() == keywordSpaceEnd_) out_.pop_back();
    return out_;
  }

 private:
  void keyword(const Piece& piece) {
    if (piece.level > 0 || joinsTheWordBefore(piece.token)) {
      codes(piece);
      return;
    }
    const keywords::SpacedWord word = keywords::spacedToken(piece.token, lineStart_);
    // Straight after a name it would go on the name's word: a blank parts
    // them, as the tokeniser stores none there.
    if (word.text.front() != ' ' && !out_.empty() && isNameCharacter(out_.back()) &&
        isLetter(word.text.front())) {
      out_ += ' ';
    }
    out_ += word.text;
    if (word.setsLineStart) lineStart_ = true;
    if (word.text.back() == ' ') keywordSpaceEnd_ = out_.size();
  }

  // Whether the word shown last (past the blanks after it) and the
  // keyword's would read as one keyword of two: a name "go" before TO, LOOP
  // before IF.
  bool joinsTheWordBefore(Token token) const {
    std::size_t end = out_.size();
    while (end > 0 && out_[end - 1] == ' ') --end;
    std::size_t begin = end;
    while (begin > 0 && isNameCharacter(out_[begin - 1])) --begin;
    if (begin == end) return false;
    const std::string_view word =
        token.prefixed ? keywords::prefixedWord(token.byte - (token::kFirstPrefixed - 1))
                       : keywords::mainWord(token.byte - (token::kFirstMain - 1));
    if (!isLetter(word.front())) return false;
    std::string joined = out_.substr(begin, end - begin);
    joined += ' ';
    joined += word;
    const auto read = keywords::keywordAt(joined);
    return read && read->length > end - begin;
  }

  void byte(const Piece& piece) {
    const auto byte = static_cast<unsigned char>(text_[piece.begin]);
    if (piece.level > 0 || piece.needsCode || (showHiddenNumbers_ && piece.codeWithNumbers)) {
      codes(piece);
      return;
    }
    character(byte);
  }

  void form(const Piece& piece) {
    if (!showHiddenNumbers_) return;
    int level = piece.level;
    if (!piece.hiddenWithNumbers) ++level;  // its first level is given
    if (level == 0) return;
    if (level >= 2 || piece.place == Piece::Place::kMisplaced) {
      codes(piece);
      return;
    }
    const std::string_view bytes = text_.substr(piece.begin + 1, piece.end - piece.begin - 1);
    lineStart_ = false;
    if (basic_number::isFormOfItsValue(bytes)) {
      out_ += text_byte::kHiddenNumberOpen;
      out_ += basic_number::textOf(bytes);
    } else {
      out_ += text_byte::kFormBytesOpen;
      out_ += hexOf(bytes);
    }
    out_ += text_byte::kHiddenNumberClose;
  }

  // A control code as a code, its operands as characters where they are
  // printable.
  void control(const Piece& piece) {
    codes(piece.begin, piece.begin + 1);
    for (std::size_t at = piece.begin + 1; at < piece.end; ++at) {
      const auto byte = static_cast<unsigned char>(text_[at]);
      if (isShownCharacter(byte)) {
        character(byte);
      } else {
        codes(at, at + 1);
      }
    }
  }

  void character(unsigned char byte) {
    lineStart_ = false;
    if (const auto symbol = disk::samSymbol(byte)) {
      out_ += *symbol;
    } else {
      out_ += static_cast<char>(byte);
    }
  }

  void codes(const Piece& piece) { codes(piece.begin, piece.end); }

  // Every byte from `begin` to `end` as {N}, N in decimal.
  void codes(std::size_t begin, std::size_t end) {
    lineStart_ = false;
    for (std::size_t at = begin; at < end; ++at) {
      out_ += text_byte::kCodeOpen;
      out_ += std::to_string(static_cast<unsigned char>(text_[at]));
      out_ += text_byte::kCodeClose;
    }
  }

  std::string_view text_;
  bool showHiddenNumbers_;
  std::string out_;
  // The keyword spacing counts from the start of each line, as after a line
  // break in the dialogue.
  bool lineStart_ = true;
  std::size_t keywordSpaceEnd_ = std::string::npos;  // where a keyword's trailing space ends
};

// ---------------------------------------------------------------------------
// Reading a line's text back, and showing plainer what does not come back.

// Where `again` first differs from `stored`, none when it gives it back:
// with hidden numbers, byte for byte but for the slots the tokeniser wrote
// after names, which stand for whatever the stored line holds there;
// without them, once every form is left out of both.
std::optional<std::size_t> firstDifference(std::string_view stored,
                                           const std::vector<Piece>& pieces,
                                           const TokenisedLineText& again, bool showHiddenNumbers) {
  if (showHiddenNumbers) {
    const std::string_view back = again.stored;
    std::size_t slot = 0;
    std::size_t at = 0;
    while (at < stored.size() && at < back.size()) {
      while (slot < again.slots.size() && again.slots[slot] < at) ++slot;
      if (slot < again.slots.size() && again.slots[slot] == at &&
          static_cast<unsigned char>(stored[at]) == text_byte::kNumberMarker &&
          at + 1 + kFormBytes <= stored.size()) {
        at += 1 + kFormBytes;
        continue;
      }
      if (stored[at] != back[at]) return at;
      ++at;
    }
    if (stored.size() == back.size()) return std::nullopt;
    return at;
  }
  // Both read past their forms.
  std::size_t at = 0;
  std::size_t piece = 0;
  std::size_t back = 0;
  std::size_t form = 0;
  for (;;) {
    while (piece < pieces.size() && pieces[piece].end <= at) ++piece;
    if (piece < pieces.size() && pieces[piece].begin == at &&
        pieces[piece].kind == Piece::Kind::kForm) {
      at = pieces[piece].end;
      continue;
    }
    if (form < again.forms.size() && again.forms[form] == back) {
      back += 1 + kFormBytes;
      ++form;
      continue;
    }
    const bool storedEnds = at >= stored.size();
    const bool backEnds = back >= again.stored.size();
    if (storedEnds || backEnds) {
      if (storedEnds && backEnds) return std::nullopt;
      return std::min(at, stored.size());
    }
    if (stored[at] != again.stored[back]) return at;
    ++at;
    ++back;
  }
}

// The piece whose bytes hold `at`, the last for the line's end.
std::size_t pieceHolding(const std::vector<Piece>& pieces, std::size_t at) {
  const auto holding =
      std::upper_bound(pieces.begin(), pieces.end(), at,
                       [](std::size_t offset, const Piece& piece) { return offset < piece.end; });
  if (holding == pieces.end()) return pieces.size() - 1;
  return static_cast<std::size_t>(holding - pieces.begin());
}
// The piece whose text holds `at`.
std::size_t pieceShowing(const std::vector<std::size_t>& starts, std::size_t at) {
  const auto after = std::upper_bound(starts.begin(), starts.end(), at);
  return after == starts.begin() ? 0 : static_cast<std::size_t>(after - starts.begin()) - 1;
}

// Lists lines one after another, with room for each line's pieces and for
// reading it back that the next line uses again.
class LineLister {
 public:
  explicit LineLister(bool showHiddenNumbers)
      : showHiddenNumbers_(showHiddenNumbers), renderer_(showHiddenNumbers) {}

  // The numbered line whose bytes after its number and length are `text`.
  std::string line(int number, std::string_view text) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%*d ", kLineNumberColumns, number);
    std::string line = prefix;
    line += lineText(text);
    return line;
  }

 private:
  // The text of the line. Each piece shows as the listing's rules say;
  // where the text would not read back as the line (a rule the pieces'
  // neighbours break), the piece where reading it back goes astray, or the
  // nearest before it that can, shows plainer, until it does. A piece at
  // its plainest is its bytes as {N}, which read back as nothing but those
  // bytes, so this ends. A line that still goes astray after a few pieces
  // shows plainer (bytes no SAM stores from typing, as in a file that is
  // no program) has its pieces from some way before the place shown at
  // their plainest, that way doubled each time, so that even a line of
  // 65,535 such bytes is read back a few dozen times at most.
  const std::string& lineText(std::string_view text) {
    LineSegmenter(text, pieces_).cut();
    renderer_.startLine(text);
    const std::string* shown = &renderer_.render(pieces_, starts_);
    // A line without its 13, as a broken one is, cannot read back as it is.
    if (pieces_.empty() || static_cast<unsigned char>(text.back()) != text_byte::kLineEnd) {
      return *shown;
    }
    std::size_t rounds = 0;
    std::size_t reach = 1;  // how far before the place shown the plainest pieces start
    for (;; ++rounds) {
      std::size_t culprit = 0;
      if (const std::optional<LineFault> fault = tokeniseLineText(*shown, again_)) {
        culprit = pieceShowing(starts_, fault->at);
      } else {
        const std::optional<std::size_t> differs =
            firstDifference(text, pieces_, again_, showHiddenNumbers_);
        if (!differs) return *shown;
        culprit = pieceHolding(pieces_, *differs);
      }
      if (rounds < kGentleRounds) {
        std::size_t plainer = culprit + 1;
        while (plainer > 0 && isPlainest(pieces_[plainer - 1])) --plainer;
        if (plainer == 0) return *shown;  // every piece at its plainest
        ++pieces_[plainer - 1].level;
      } else {
        const std::size_t from = culprit >= reach ? culprit - reach : 0;
        if (from == 0 && std::all_of(pieces_.begin(), pieces_.end(),
                                     [this](const Piece& piece) { return isPlainest(piece); })) {
          return *shown;
        }
        for (std::size_t i = from; i < pieces_.size(); ++i) {
          pieces_[i].level = renderer_.highestLevel(pieces_[i]);
        }
        reach *= 2;
      }
      shown = &renderer_.render(pieces_, starts_);
    }
  }

  bool isPlainest(const Piece& piece) const { return piece.level >= renderer_.highestLevel(piece); }

  // How many times a line is made one step plainer before its tail is made
  // plainest.
  static constexpr std::size_t kGentleRounds = 16;

  bool showHiddenNumbers_;
  LineRenderer renderer_;
  std::vector<Piece> pieces_;
  std::vector<std::size_t> starts_;  // where each piece's text starts
  TokenisedLineText again_;          // the line's text read back
};

}  // namespace

BasicListing listBasicProgram(std::string_view body, std::optional<std::size_t> programLength,
                              BasicListingOptions options) {
  const BasicProgramWalk walk = walkBasicProgram(body, programLength);
  BasicListing listing;
  listing.lines.reserve(walk.lines.size());
  LineLister lister(options.showHiddenNumbers);
  for (const BasicProgramLine& line : walk.lines) {
    listing.lines.push_back(lister.line(line.number, line.text));
  }
  listing.structureBreak = walk.structureBreak;
  return listing;
}

}  // namespace samdsk
