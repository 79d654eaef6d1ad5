#include "records.hpp"

#include "deckcheck.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace records {

// =============================================================================================
// Layouts
//
// A layout is parsed once into a tree of items and cached by its text.  A group holds its
// repeat count and its items; data items (I, F, E, A) take values, the others only move the
// position or write text.

namespace {

struct Item {
  enum Kind { Int, Fixed, Exponent, Chars, Literal, Tab, TabRight, Slash, Group } kind = Literal;
  int repeat = 1;
  int width = 0;   // w of Iw, Fw.d, Ew.d, Aw; column of Tc; n of TRn
  int digits = 0;  // d of Fw.d, Ew.d
  std::string text;          // Literal
  std::vector<Item> items;   // Group
  bool hasData = false;      // Group: contains a data item somewhere
};

struct Layout {
  std::vector<Item> items;
  std::size_t restart = 0;  // where a record begins again when the layout ends with values left
  bool hasData = false;
};

class LayoutParser {
 public:
  explicit LayoutParser(std::string_view s) : s_(s) {}

  Layout parse() {
    Layout layout;
    skipBlanks();
    expect('(');
    layout.items = parseList();
    expect(')');
    skipBlanks();
    if (p_ != s_.size()) bad("text after the closing parenthesis");
    // Reversion: the last parenthesised group that stands directly in the layout, or the start.
    for (std::size_t k = 0; k < layout.items.size(); ++k) {
      if (layout.items[k].kind == Item::Group) layout.restart = k;
      if (isData(layout.items[k])) layout.hasData = true;
    }
    if (layout.hasData) {
      bool restartHasData = false;
      for (std::size_t k = layout.restart; k < layout.items.size(); ++k)
        if (isData(layout.items[k])) restartHasData = true;
      if (!restartHasData) bad("the part of the layout that repeats holds no data item");
    }
    return layout;
  }

 private:
  static bool isData(const Item& item) {
    switch (item.kind) {
      case Item::Int: case Item::Fixed: case Item::Exponent: case Item::Chars: return true;
      case Item::Group: return item.hasData;
      default: return false;
    }
  }

  std::vector<Item> parseList() {
    std::vector<Item> items;
    bool afterComma = false;
    for (;;) {
      skipBlanks();
      if (peek() == ')') {
        if (afterComma) bad("an item must follow a comma");
        break;
      }
      afterComma = false;
      if (peek() == '/') {  // a slash needs no comma around it
        ++p_;
        { Item slash; slash.kind = Item::Slash; items.push_back(std::move(slash)); }
      } else {
        items.push_back(parseItem());
      }
      skipBlanks();
      if (peek() == ',') {
        ++p_;
        afterComma = true;
        continue;
      }
      if (peek() == ')' || peek() == '/') continue;
      bad("expected a comma");
    }
    return items;
  }

  Item parseItem() {
    int repeat = 1;
    bool counted = false;
    if (std::isdigit(static_cast<unsigned char>(peek()))) {
      repeat = number();
      counted = true;
      if (repeat < 1) bad("a repeat count must be at least 1");
      skipBlanks();
    }
    const char c = peek();
    Item item;
    item.kind = Item::Literal;
    if (c == '(') {
      ++p_;
      item.kind = Item::Group;
      item.items = parseList();
      expect(')');
      for (const Item& sub : item.items)
        if (isData(sub)) item.hasData = true;
    } else if (c == '\'') {
      ++p_;
      item.kind = Item::Literal;
      for (;;) {
        if (p_ >= s_.size()) bad("unterminated literal");
        if (s_[p_] == '\'') {
          if (p_ + 1 < s_.size() && s_[p_ + 1] == '\'') {
            item.text += '\'';
            p_ += 2;
            continue;
          }
          ++p_;
          break;
        }
        item.text += s_[p_++];
      }
    } else {
      ++p_;
      switch (std::toupper(static_cast<unsigned char>(c))) {
        case 'I':
          item.kind = Item::Int;
          item.width = positive();
          break;
        case 'F':
        case 'E':
          item.kind = std::toupper(static_cast<unsigned char>(c)) == 'F' ? Item::Fixed : Item::Exponent;
          item.width = positive();
          expect('.');
          item.digits = number();
          if (item.kind == Item::Exponent && item.digits < 1) bad("E needs at least one digit");
          break;
        case 'A':
          item.kind = Item::Chars;
          item.width = positive();
          break;
        case 'T':
          if (std::toupper(static_cast<unsigned char>(peek())) == 'R') {
            ++p_;
            item.kind = Item::TabRight;
            item.width = number();
          } else {
            item.kind = Item::Tab;
            item.width = positive();
          }
          if (counted) bad("a position item takes no repeat count");
          break;
        default:
          --p_;
          bad("unknown item");
      }
    }
    item.repeat = repeat;
    return item;
  }

  int number() {
    skipBlanks();
    if (!std::isdigit(static_cast<unsigned char>(peek()))) bad("expected a number");
    int v = 0;
    while (std::isdigit(static_cast<unsigned char>(peek()))) {
      v = v * 10 + (s_[p_++] - '0');
      if (v > 1000000) bad("number too large");
    }
    return v;
  }
  int positive() {
    const int v = number();
    if (v < 1) bad("a width must be at least 1");
    return v;
  }
  char peek() const { return p_ < s_.size() ? s_[p_] : '\0'; }
  void skipBlanks() {
    while (p_ < s_.size() && s_[p_] == ' ') ++p_;
  }
  void expect(char c) {
    skipBlanks();
    if (peek() != c) bad(std::string("expected '") + c + "'");
    ++p_;
  }
  [[noreturn]] void bad(const std::string& why) const {
    throw std::invalid_argument("malformed record layout \"" + std::string(s_) + "\" at column " +
                                std::to_string(p_ + 1) + ": " + why);
  }

  std::string_view s_;
  std::size_t p_ = 0;
};

const Layout& cachedLayout(std::string_view text) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::unique_ptr<Layout>> cache;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache.find(std::string(text));
  if (it != cache.end()) return *it->second;
  auto layout = std::make_unique<Layout>(LayoutParser(text).parse());
  const Layout& ref = *layout;
  cache.emplace(std::string(text), std::move(layout));
  return ref;
}

// =============================================================================================
// Output of numbers.  Each routine appends exactly `width` characters to out.

void putAsterisks(std::string& out, int width) { out.append(static_cast<std::size_t>(width), '*'); }

void putRightJustified(std::string& out, std::string_view text, int width) {
  if (static_cast<int>(text.size()) > width) {
    putAsterisks(out, width);
    return;
  }
  out.append(static_cast<std::size_t>(width) - text.size(), ' ');
  out.append(text);
}

void formatInt(std::string& out, int value, int width) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  putRightJustified(out, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)), width);
}

// Fw.d: the value rounded from its exact binary value to d fraction digits.  The single 0
// before the point of a value below 1 is left out only when that is the only way to fit; a
// value that rounds to zero is written without a minus sign.
template <class Real>
void formatFixed(std::string& out, Real value, int width, int digits) {
  if (!std::isfinite(value)) {
    putAsterisks(out, width);
    return;
  }
  char buf[400];  // the largest double has 309 digits before the point
  const Real magnitude = std::fabs(value);
  const auto r = std::to_chars(buf + 1, buf + sizeof buf, magnitude, std::chars_format::fixed, digits);
  char* begin = buf + 1;
  char* end = r.ptr;
  if (digits == 0) *end++ = '.';
  bool allZero = true;
  for (char* c = begin; c < end; ++c)
    if (*c >= '1' && *c <= '9') allZero = false;
  const bool negative = std::signbit(value) && !allZero;
  std::size_t length = static_cast<std::size_t>(end - begin) + (negative ? 1 : 0);
  if (static_cast<int>(length) > width && begin[0] == '0' && begin[1] == '.') {
    ++begin;  // drop the leading zero
    --length;
  }
  if (static_cast<int>(length) > width) {
    putAsterisks(out, width);
    return;
  }
  out.append(static_cast<std::size_t>(width) - length, ' ');
  if (negative) out.push_back('-');
  out.append(begin, end);
}

// Ew.d: sign, 0, point, d significant digits, E, the exponent's sign and two digits.
template <class Real>
void formatExponent(std::string& out, Real value, int width, int digits) {
  if (!std::isfinite(value)) {
    putAsterisks(out, width);
    return;
  }
  char mantissa[16];  // the d digits
  int exponent = 0;
  const Real magnitude = std::fabs(value);
  const bool negative = std::signbit(value) && magnitude != Real(0);
  if (magnitude == Real(0)) {
    std::memset(mantissa, '0', static_cast<std::size_t>(digits));
  } else {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, digits - 1);
    // buf holds d[.ddd]e±xx
    int n = 0;
    const char* c = buf;
    for (; c < r.ptr && *c != 'e'; ++c)
      if (*c != '.') mantissa[n++] = *c;
    int e10 = 0;
    std::from_chars(c + (c[1] == '+' ? 2 : 1), r.ptr, e10);
    exponent = e10 + 1;
  }
  char text[32];
  std::size_t n = 0;
  if (negative) text[n++] = '-';
  text[n++] = '0';
  text[n++] = '.';
  std::memcpy(text + n, mantissa, static_cast<std::size_t>(digits));
  n += static_cast<std::size_t>(digits);
  const int a = exponent < 0 ? -exponent : exponent;
  if (a > 99) {
    // A double's exponent of three digits takes the place of the E, as Ew.d has always
    // written it: 0.100+301.
    text[n++] = exponent < 0 ? '-' : '+';
    text[n++] = static_cast<char>('0' + a / 100);
  } else {
    text[n++] = 'E';
    text[n++] = exponent < 0 ? '-' : '+';
  }
  text[n++] = static_cast<char>('0' + a / 10 % 10);
  text[n++] = static_cast<char>('0' + a % 10);
  std::string_view s(text, n);
  if (static_cast<int>(n) > width) {
    // leave out the leading zero
    const std::size_t zero = negative ? 1 : 0;
    if (static_cast<int>(n) - 1 > width) {
      putAsterisks(out, width);
      return;
    }
    out.append(static_cast<std::size_t>(width) - (n - 1), ' ');
    out.append(text, zero);
    out.append(text + zero + 1, n - zero - 1);
    return;
  }
  putRightJustified(out, s, width);
}

void formatChars(std::string& out, const char* text, std::size_t length, int width) {
  const std::size_t w = static_cast<std::size_t>(width);
  if (length >= w) {
    out.append(text, w);
  } else {
    out.append(w - length, ' ');
    out.append(text, length);
  }
}

// =============================================================================================
// The write engine

// Walks the values (or places) of a read or write list in order, across its segments.
template <class Segment>
class SegmentCursor {
 public:
  explicit SegmentCursor(const std::vector<Segment>& segments) : segments_(segments) { skipEmpty(); }
  bool done() const { return segment_ >= segments_.size(); }
  const Segment& current() const { return segments_[segment_]; }
  std::size_t index() const { return index_; }
  void advance() {
    ++index_;
    skipEmpty();
  }

 private:
  void skipEmpty() {
    while (segment_ < segments_.size() && index_ >= segments_[segment_].count) {
      ++segment_;
      index_ = 0;
    }
  }
  const std::vector<Segment>& segments_;
  std::size_t segment_ = 0;
  std::size_t index_ = 0;
};

using ValueCursor = SegmentCursor<detail::OutSegment>;

// The walk of a layout that reading and writing share.  The items from `from` on are handed to
// `step` in order, repeats expanded and groups entered: a data item to step.data(item), which
// returns false when the list of values or places ran out (the walk stops there), the others
// to step.literal(text), step.tab(column), step.tabRight(columns) and step.slash().  Returns
// false when the list ran out.
template <class Step>
bool walkItems(const std::vector<Item>& items, std::size_t from, Step& step) {
  for (std::size_t k = from; k < items.size(); ++k) {
    const Item& item = items[k];
    for (int r = 0; r < item.repeat; ++r) {
      switch (item.kind) {
        case Item::Int:
        case Item::Fixed:
        case Item::Exponent:
        case Item::Chars:
          if (!step.data(item)) return false;
          break;
        case Item::Literal:
          step.literal(item.text);
          break;
        case Item::Tab:
          step.tab(item.width);
          break;
        case Item::TabRight:
          step.tabRight(item.width);
          break;
        case Item::Slash:
          step.slash();
          break;
        case Item::Group:
          if (!walkItems(item.items, 0, step)) return false;
          break;
      }
    }
  }
  return true;
}

// A whole read or write by one layout: its items once, then from its restart point again on
// a new record as long as the list goes on (step.done() false).  step.again() starts each such
// record.
template <class Step>
void runLayout(const Layout& layout, Step& step, const char* noDataMessage) {
  if (!layout.hasData && !step.done()) throw std::invalid_argument(noDataMessage);
  bool going = walkItems(layout.items, 0, step);
  while (going && !step.done()) {
    step.again();
    going = walkItems(layout.items, layout.restart, step);
  }
}

class Writer {
 public:
  Writer(const std::vector<detail::OutSegment>& segments, const std::function<void(std::string_view)>& emit,
         std::string& record)
      : values_(segments), emit_(emit), record_(record) {
    record_.clear();
  }

  void run(const Layout& layout) {
    runLayout(layout, *this, "record layout without data items given values");
    endRecord();
  }

  // The steps of the walk (walkItems).
  bool done() const { return values_.done(); }
  void again() { endRecord(); }
  bool data(const Item& item) {
    if (values_.done()) return false;
    putValue(item);
    values_.advance();
    return true;
  }
  void literal(std::string_view text) { put(text); }
  void tab(int column) { pos_ = static_cast<std::size_t>(column - 1); }
  void tabRight(int columns) { pos_ += static_cast<std::size_t>(columns); }
  void slash() { endRecord(); }

 private:
  void putValue(const Item& item) {
    const detail::OutSegment& s = values_.current();
    const std::size_t i = values_.index();
    field_.clear();
    switch (item.kind) {
      case Item::Int:
        if (s.kind == detail::OutSegment::Int) formatInt(field_, static_cast<const int*>(s.data)[i], item.width);
        else mismatch(item);
        break;
      case Item::Fixed:
        if (s.kind == detail::OutSegment::Real)
          formatFixed(field_, static_cast<const float*>(s.data)[i], item.width, item.digits);
        else if (s.kind == detail::OutSegment::Double)
          formatFixed(field_, static_cast<const double*>(s.data)[i], item.width, item.digits);
        else mismatch(item);
        break;
      case Item::Exponent:
        if (s.kind == detail::OutSegment::Real)
          formatExponent(field_, static_cast<const float*>(s.data)[i], item.width, item.digits);
        else if (s.kind == detail::OutSegment::Double)
          formatExponent(field_, static_cast<const double*>(s.data)[i], item.width, item.digits);
        else mismatch(item);
        break;
      case Item::Chars:
        if (s.kind == detail::OutSegment::Chars)
          formatChars(field_, static_cast<const char*>(s.data) + i * s.length, s.length, item.width);
        else mismatch(item);
        break;
      default:
        break;
    }
    put(field_);
  }

  [[noreturn]] static void mismatch(const Item& item) {
    throw std::invalid_argument("record layout item " + std::string(1, "IFEA"[item.kind]) +
                                " given a value of another kind");
  }

  void put(std::string_view text) {
    if (record_.size() < pos_) record_.append(pos_ - record_.size(), ' ');
    const std::size_t overlap = std::min(text.size(), record_.size() - pos_);
    record_.replace(pos_, overlap, text.substr(0, overlap));
    record_.append(text.substr(overlap));
    pos_ += text.size();
  }

  void endRecord() {
    emit_(record_);
    record_.clear();
    pos_ = 0;
  }

  ValueCursor values_;
  const std::function<void(std::string_view)>& emit_;
  std::string& record_;
  std::string field_;
  std::size_t pos_ = 0;
};

// =============================================================================================
// Input of fields

// Bad: a character no numeric field may hold.  Overflow: a real whose text lies beyond the
// largest float, which must not become an infinity.
enum class Parse { Ok, Bad, Overflow };

// Iw: blanks ignored anywhere, an optional sign, decimal digits; all blank is zero.
Parse parseInt(std::string_view field, int& value) {
  long long v = 0;
  bool negative = false, sign = false, digit = false;
  for (char c : field) {
    if (c == ' ') continue;
    if ((c == '+' || c == '-') && !sign && !digit) {
      sign = true;
      negative = c == '-';
    } else if (c >= '0' && c <= '9') {
      digit = true;
      v = v * 10 + (c - '0');
      if (v > 2147483648LL) return Parse::Bad;
    } else {
      return Parse::Bad;
    }
  }
  if (negative) v = -v;
  if (v > 2147483647LL || v < -2147483648LL) return Parse::Bad;
  value = static_cast<int>(v);
  return Parse::Ok;
}

// Fw.d and Ew.d: an optional sign, digits with an optional point, an optional exponent (E or
// D and an optionally signed integer, or a sign and an integer).  Without a point the
// rightmost d digits are the fraction.  The decimal text is rounded correctly to the real (a
// float or a double); a text beyond its largest value is Parse::Overflow, one too small for
// the least reads as zero.
template <class Real>
Parse parseReal(std::string_view field, int digits, Real& value) {
  char mant[96];
  std::size_t nm = 0;  // significant digits collected
  bool negative = false, sign = false, point = false, anyDigit = false;
  int pointPos = -1;   // digits before the point
  std::size_t k = 0;
  const std::size_t n = field.size();
  // mantissa
  for (; k < n; ++k) {
    const char c = field[k];
    if (c == ' ') continue;
    if ((c == '+' || c == '-') && !sign && !anyDigit && !point) {
      sign = true;
      negative = c == '-';
    } else if (c >= '0' && c <= '9') {
      anyDigit = true;
      if (nm < sizeof mant) mant[nm++] = c;
      else return Parse::Bad;
    } else if (c == '.' && !point) {
      point = true;
      pointPos = static_cast<int>(nm);
    } else {
      break;
    }
  }
  // exponent
  long long exponent = 0;
  if (k < n) {
    char c = field[k];
    bool expSign = false, expNegative = false, expDigit = false;
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      ++k;
    } else if (c == '+' || c == '-') {
      expSign = true;
      expNegative = c == '-';
      ++k;
    } else {
      return Parse::Bad;
    }
    for (; k < n; ++k) {
      c = field[k];
      if (c == ' ') continue;
      if ((c == '+' || c == '-') && !expSign && !expDigit) {
        expSign = true;
        expNegative = c == '-';
      } else if (c >= '0' && c <= '9') {
        expDigit = true;
        if (exponent < 100000) exponent = exponent * 10 + (c - '0');
      } else {
        return Parse::Bad;
      }
    }
    if (expNegative) exponent = -exponent;
    if (!anyDigit) return Parse::Bad;  // an exponent needs a mantissa
  }
  if (!anyDigit) {
    value = negative ? -Real(0) : Real(0);
    return Parse::Ok;
  }
  // value = 0.mant... scaled: digits before the point, or the implied fraction of d digits
  const long long before = point ? pointPos : static_cast<long long>(nm) - digits;
  const long long scale = exponent + before - static_cast<long long>(nm);  // mant × 10^scale
  char text[128];
  std::size_t t = 0;
  if (negative) text[t++] = '-';
  std::memcpy(text + t, mant, nm);
  t += nm;
  text[t++] = 'e';
  const auto r = std::to_chars(text + t, text + sizeof text, scale);
  t = static_cast<std::size_t>(r.ptr - text);
  Real v = 0;
  const auto res = std::from_chars(text, text + t, v, std::chars_format::scientific);
  if (res.ec == std::errc::result_out_of_range) {
    // Too small for the real reads as zero; too large is no number the field can hold.
    std::size_t lead = 0;
    while (lead < nm && mant[lead] == '0') ++lead;
    if (lead == nm) {
      v = 0;
    } else {
      const long long magnitude = scale + static_cast<long long>(nm - lead);  // digits left of point
      if (magnitude > 0) return Parse::Overflow;
      v = 0;
    }
    if (negative) v = -v;
  } else if (res.ec != std::errc()) {
    return Parse::Bad;
  }
  value = v;
  return Parse::Ok;
}

}  // namespace

void checkLayout(std::string_view layout) { (void)cachedLayout(layout); }

std::vector<std::string> formatRecords(std::string_view layout,
                                       const std::vector<detail::OutSegment>& segments) {
  std::vector<std::string> out;
  std::function<void(std::string_view)> emit = [&](std::string_view r) { out.emplace_back(r); };
  std::string record;
  Writer(segments, emit, record).run(cachedLayout(layout));
  return out;
}

// =============================================================================================
// Files

using frame::diagnostic;
using frame::isDirectory;
using frame::openFailure;

namespace {

constexpr std::size_t kChunk = 1 << 16;
constexpr std::size_t kRecordLimit = std::size_t{1} << 20;  // characters of one input record

}  // namespace

InputFile::InputFile(int unit, std::string fileName, WhenMissing whenMissing)
    : unit_(unit), fileName_(std::move(fileName)) {
  if (isDirectory(fileName_)) openFailure(unit_, fileName_, EISDIR);
  errno = 0;
  file_ = std::fopen(fileName_.c_str(), "rb");
  if (file_ == nullptr && errno == ENOENT) {
    // A missing input is never created: the run stops, now or at the first read.
    missing_ = true;
    if (whenMissing == WhenMissing::stopAtOpen) failMissing();
    return;
  }
  if (file_ == nullptr) openFailure(unit_, fileName_, errno);
  buffer_.resize(kChunk);
}

void InputFile::failMissing() const {
  throw RunError(diagnostic("file not found", unit_, fileName_) + "; " + missingHint_);
}

InputFile::~InputFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool InputFile::nextRecord() {
  if (havePeeked_) {
    havePeeked_ = false;
    return true;
  }
  if (missing_) failMissing();
  record_.clear();
  bool any = false;
  for (;;) {
    if (bufferPos_ == bufferEnd_) {
      if (eof_) break;
      bufferEnd_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
      bufferPos_ = 0;
      if (bufferEnd_ == 0) {
        eof_ = true;
        break;
      }
    }
    const char* start = buffer_.data() + bufferPos_;
    const std::size_t avail = bufferEnd_ - bufferPos_;
    const void* nl = std::memchr(start, '\n', avail);
    any = true;
    if (nl != nullptr) {
      const std::size_t len = static_cast<std::size_t>(static_cast<const char*>(nl) - start);
      record_.append(start, len);
      bufferPos_ += len + 1;
      if (!record_.empty() && record_.back() == '\r') record_.pop_back();
      ++lineNumber_;
      return true;
    }
    record_.append(start, avail);
    bufferPos_ = bufferEnd_;
    // No record of the suite comes near this length (the longest holds 25,010 characters):
    // a file without line ends (a device, a binary file) stops here instead of filling memory.
    if (record_.size() > kRecordLimit) fail("input record too long", lineNumber_ + 1);
  }
  if (any && !record_.empty()) {  // a last line without its line end
    if (record_.back() == '\r') record_.pop_back();
    ++lineNumber_;
    return true;
  }
  return false;
}

std::string_view InputFile::peekRecord() {
  if (!havePeeked_) {
    if (!nextRecord()) fail("end-of-file during read", 0);
    havePeeked_ = true;
  }
  return record_;
}

void InputFile::readCounted(std::string_view layout, int& count, std::vector<int>& values,
                            const std::function<void(int, int)>& checkCount) {
  read(layout, count);
  const int line = firstLine_;
  checkCount(count, line);
  // The count's record is read once more, whole, now that the length of the list is known.
  havePeeked_ = true;
  values.assign(count > 0 ? static_cast<std::size_t>(count) : 0u, 0);
  int again = 0;
  read(layout, again, values);
}

namespace {

// 10^k for k = 0 .. 10, each exact in a float (5^10 < 2^24) and in a double.
template <class Real>
constexpr Real kExactPowers[11] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};

// One field " 0.dddE+ee" or "-0.dddE-ee" of the work file: false for any other text.  The value
// is ddd·10^(ee - 3).  Where 10^|ee - 3| is exact in the real, one product or one quotient of
// two exact reals gives the correctly rounded value; other exponents go the general way.
template <class Real>
inline bool plainExponent(const char* f, Real& value) {
  const bool negative = f[0] == '-';
  if ((f[0] != ' ' && !negative) || f[1] != '0' || f[2] != '.' || f[6] != 'E' || (f[7] != '+' && f[7] != '-'))
    return false;
  const unsigned d1 = static_cast<unsigned>(f[3] - '0'), d2 = static_cast<unsigned>(f[4] - '0'),
                 d3 = static_cast<unsigned>(f[5] - '0'), e1 = static_cast<unsigned>(f[8] - '0'),
                 e2 = static_cast<unsigned>(f[9] - '0');
  if (d1 > 9u || d2 > 9u || d3 > 9u || e1 > 9u || e2 > 9u) return false;
  const int mantissa = static_cast<int>(100u * d1 + 10u * d2 + d3);
  const int exponent = (f[7] == '-' ? -1 : 1) * static_cast<int>(10u * e1 + e2) - 3;
  Real v;
  if (exponent >= 0 && exponent <= 10) {
    v = static_cast<Real>(mantissa) * kExactPowers<Real>[exponent];
  } else if (exponent < 0 && exponent >= -10) {
    v = static_cast<Real>(mantissa) / kExactPowers<Real>[-exponent];
  } else {
    return parseReal(std::string_view(f, 10), 3, value) == Parse::Ok;  // the sign included
  }
  value = negative ? -v : v;
  return true;
}

}  // namespace

bool InputFile::readPlainExponents(std::span<float> values) { return readPlainExponentsOf(values); }
bool InputFile::readPlainExponents(std::span<double> values) { return readPlainExponentsOf(values); }

template <class Real>
bool InputFile::readPlainExponentsOf(std::span<Real> values) {
  if (!havePeeked_) {
    if (!nextRecord()) return false;
    havePeeked_ = true;  // kept for the layout's read should the record not be plain
  }
  const std::size_t count = values.size();
  if (record_.size() < 10 * count) return false;
  const char* f = record_.data();
  for (std::size_t k = 0; k < count; ++k, f += 10) {
    if (!plainExponent(f, values[k])) return false;
  }
  havePeeked_ = false;
  firstLine_ = lineNumber_;
  valueLines_.clear();  // every value is of the record's line
  return true;
}

int InputFile::lineOfValue(std::size_t valueIndex) const {
  if (valueIndex < valueLines_.size()) return valueLines_[valueIndex];
  return firstLine_;
}

void InputFile::fail(const char* what, int line) const {
  std::string text = diagnostic(what, unit_, fileName_);
  if (line > 0) text += ", line " + std::to_string(line);
  throw RunError(text);
}

using PlaceCursor = SegmentCursor<detail::InSegment>;

namespace {

// True when a real field has no decimal point and a non-zero digit in its mantissa: with d > 0
// its rightmost d digits are read as the fraction, which changes the value the text shows.
bool impliesDecimals(std::string_view field) {
  bool nonZero = false;
  for (const char c : field) {
    if (c == '.') return false;
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') break;
    if ((c == '+' || c == '-') && nonZero) break;
    if (c >= '1' && c <= '9') nonZero = true;
  }
  return nonZero;
}

std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string columns(std::size_t pos, std::size_t width) {
  return "columns " + std::to_string(pos + 1) + "-" + std::to_string(pos + width);
}

}  // namespace

// The value being read is number valueLines_.size() + 1 of this read: in the work file, one read
// is one record, so that is the node value's number.
std::string InputFile::fieldAt(std::size_t pos, std::size_t width) const {
  if (nodeValueNames_)
    return fileName_ + ", record " + std::to_string(lineNumber_) + ", node value " +
           std::to_string(valueLines_.size() + 1) + " (" + columns(pos, width) + ")";
  return fileName_ + ", line " + std::to_string(lineNumber_) + ", field at " + columns(pos, width);
}

void InputFile::warnImpliedDecimals(std::size_t pos, std::size_t width, int digits, std::string_view field,
                                    const std::string& value) const {
  warn(fieldAt(pos, width) + ": \"" + trimmed(field) + "\" has no decimal point, so its last " +
       std::to_string(digits) + " digits are read as decimals: the value is " + value);
}

void InputFile::warnComma(std::size_t pos, std::string_view before, std::string_view whole) const {
  warn(fieldAt(pos, whole.size()) + ": \"" + trimmed(whole) +
       "\" holds a comma, which ends the field (it is no decimal sign): the field reads \"" + trimmed(before) +
       "\" and the next field begins after the comma");
}

void InputFile::failBeyondReals(std::size_t pos, std::size_t width, std::string_view field,
                                const std::string& largest) const {
  throw RunError(fieldAt(pos, width) + ": value " + trimmed(field) + " is out of range, limit " + largest);
}

// The read engine: one read of a layout's worth of places from the records of `file`, the
// mirror of the Writer.  Fields beyond the end of a record read as blanks.
class Reader {
 public:
  Reader(InputFile& file, const std::vector<detail::InSegment>& segments) : file_(file), places_(segments) {}

  void run(const Layout& layout) {
    file_.valueLines_.clear();
    if (!layout.hasData && !places_.done())
      throw std::invalid_argument("record layout without data items given places");
    again();
    file_.firstLine_ = file_.lineNumber_;
    runLayout(layout, *this, "record layout without data items given places");
  }

  // The steps of the walk (walkItems).
  bool done() const { return places_.done(); }
  void again() {
    if (!file_.nextRecord()) file_.fail("end-of-file during read", 0);
    pos_ = 0;
  }
  bool data(const Item& item) {
    if (places_.done()) return false;
    readField(item);
    return true;
  }
  void literal(std::string_view text) { pos_ += text.size(); }
  void tab(int column) { pos_ = static_cast<std::size_t>(column - 1); }
  void tabRight(int columns) { pos_ += static_cast<std::size_t>(columns); }
  void slash() { again(); }

 private:
  void readField(const Item& item) {
    const detail::InSegment& s = places_.current();
    const std::size_t i = places_.index();
    const std::size_t w = static_cast<std::size_t>(item.width);
    std::string_view rec(file_.record_);
    // The field's characters; those beyond the record read as blanks.
    std::string_view field = pos_ < rec.size() ? rec.substr(pos_, w) : std::string_view();
    if (item.kind == Item::Chars) {
      if (s.kind != detail::InSegment::Chars) throw std::invalid_argument("A item given a numeric place");
      char* dst = static_cast<char*>(s.data) + i * s.length;
      const std::size_t length = s.length;
      // the field padded with blanks to w characters
      auto fieldChar = [&](std::size_t c) { return c < field.size() ? field[c] : ' '; };
      if (w >= length) {
        for (std::size_t c = 0; c < length; ++c) dst[c] = fieldChar(w - length + c);
      } else {
        for (std::size_t c = 0; c < length; ++c) dst[c] = c < w ? fieldChar(c) : ' ';
      }
      pos_ += w;
    } else {
      std::size_t advance = w;
      const std::size_t comma = field.find(',');
      if (comma != std::string_view::npos) {
        field = field.substr(0, comma);
        advance = comma + 1;
        file_.warnComma(pos_, field, rec.substr(pos_, w));
      }
      Parse ok = Parse::Ok;
      if (item.kind == Item::Int) {
        if (s.kind != detail::InSegment::Int) throw std::invalid_argument("I item given a place of another kind");
        ok = parseInt(field, static_cast<int*>(s.data)[i]);
      } else {
        if (s.kind == detail::InSegment::Real) {
          ok = readReal(field, item.digits, w, static_cast<float*>(s.data)[i]);
        } else if (s.kind == detail::InSegment::Double) {
          ok = readReal(field, item.digits, w, static_cast<double*>(s.data)[i]);
        } else {
          throw std::invalid_argument("F or E item given a place of another kind");
        }
      }
      if (ok != Parse::Ok) file_.fail("input conversion error", file_.lineNumber_);
      pos_ += advance;
    }
    file_.valueLines_.push_back(file_.lineNumber_);
    places_.advance();
  }

  // One real field into a float or a double: its parse, the refusal of a text beyond the
  // real's range, and the warning of implied decimals.
  template <class Real>
  Parse readReal(std::string_view field, int digits, std::size_t width, Real& place) {
    const Parse ok = parseReal(field, digits, place);
    if (ok == Parse::Overflow)
      file_.failBeyondReals(pos_, width, field,
                            shown(std::numeric_limits<Real>::max()) + " (the largest " +
                                std::to_string(8 * sizeof(Real)) + "-bit real)");
    if (ok == Parse::Ok && digits > 0 && impliesDecimals(field))
      file_.warnImpliedDecimals(pos_, width, digits, field, shown(place));
    return ok;
  }

  InputFile& file_;
  PlaceCursor places_;
  std::size_t pos_ = 0;
};

void InputFile::readSegments(std::string_view layoutText, const std::vector<detail::InSegment>& segments) {
  Reader(*this, segments).run(cachedLayout(layoutText));
}

// ---------------------------------------------------------------------------------------------
// Output files: records formed by their layouts and handed to the kept output of their name.

OutputFile::OutputFile(int unit, std::string fileName, frame::OnFailure onFailure, Destination destination)
    : unit_(unit), fileName_(std::move(fileName)) {
  if (isDirectory(fileName_)) openFailure(unit_, fileName_, EISDIR);
  if (destination == Destination::keptFile) file_.emplace(unit_, fileName_, onFailure);
}

void OutputFile::emit(std::string_view record) {
  file_->write(record);
  file_->write("\r\n");
}

void OutputFile::writeSegments(std::string_view layout, const std::vector<detail::OutSegment>& segments) {
  // Records to nowhere are formed all the same, so that they meet every fault of forming them.
  std::function<void(std::string_view)> sink = [this](std::string_view r) {
    if (file_) emit(r);
  };
  Writer(segments, sink, record_).run(cachedLayout(layout));
}

void OutputFile::close() { closeOutputs({this}); }

void closeOutputs(std::initializer_list<OutputFile*> files) {
  std::vector<frame::KeptOutput*> kept;
  for (OutputFile* f : files)
    if (f != nullptr && f->file_) kept.push_back(&*f->file_);
  frame::closeKeptOutputs(kept);
}

// =============================================================================================
// Deck values

void rejectValue(const InputFile& deck, int line, std::string_view field, long long value,
                 std::string_view limit) {
  throw RunError(deck.fileName() + ", line " + std::to_string(line) + ", field " + std::string(field) +
                 ": value " + std::to_string(value) + " is out of range, limit " + std::string(limit));
}

}  // namespace records
