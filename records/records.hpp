// The record component: the only code that touches file contents.
//
// Every file of the suite is a sequence of fixed-column records, read and written by a
// record layout such as "(' ',T18,'N, dt, T, df =',I5,',',F8.5,'(msec),')".  A layout is
// parsed once and cached; programs keep each layout verbatim at its call site:
//
//     records::InputFile deck(2, "eigen-d.txt");
//     records::OutputFile report(3, "eigen-r.txt", frame::OnFailure::keepWritten);
//     deck.read("(2F10.3,2I5,F10.3,I5)", xLength, yLength, nx, ny, tol, freqListFlag);
//     report.write("('0',T20,'X-DIVISION  ------------ ',I4,T75,'Y-DIVISION  ------------ ',I4)", nx, ny);
//
// Values are int, float, double and fixed-length text (records::Text<L>, or a string_view on output),
// singly or as spans of them (std::span, std::vector, std::array): a span stands for its
// elements in order.  Every read begins at a new record and consumes whole records; every
// write begins a new record and ends each record with CR LF.
//
// Faults (a missing record, a malformed field, a file that cannot be opened or written) throw
// records::RunError carrying the diagnostic line; frame::runProgram catches it once, prints
// the line on standard output and turns it into a non-zero exit status.
//
// A missing input is never created: the run stops with "file not found, unit U, file F" and a
// hint.  A deck stops the run when it is opened; the work file accwork0 when it is first read,
// so that a run which never reads it (panelpwl with the unit spectrum) needs none.  Outputs
// are written through the kept outputs of the frame (kept_output.hpp), which replace the files
// of the last good run only when the run ends well.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "kept_output.hpp"
#include "run_error.hpp"

namespace records {

// The one error type of the suite for deck and file faults (the frame's): what() is the whole
// diagnostic line as printed (without its line end).
using RunError = frame::RunError;

// Fixed-length text of L characters, blank padded (a title piece, a label).
template <std::size_t L>
struct Text {
  std::array<char, L> chars;
  Text() { chars.fill(' '); }
  Text(std::string_view s) {  // NOLINT(google-explicit-constructor): texts read like literals
    chars.fill(' ');
    for (std::size_t i = 0; i < L && i < s.size(); ++i) chars[i] = s[i];
  }
  std::string_view view() const { return {chars.data(), L}; }
  bool operator==(std::string_view s) const { return view() == s; }
};

namespace detail {

// One run of values of one kind, as handed to the formatting engine without copying.
struct OutSegment {
  enum Kind { Int, Real, Double, Chars } kind;  // Real: float
  const void* data;
  std::size_t count;
  std::size_t length;  // characters per text (Chars only)
};

struct InSegment {
  enum Kind { Int, Real, Double, Chars } kind;  // Real: float
  void* data;
  std::size_t count;
  std::size_t length;  // declared length of each text (Chars only)
};

template <class T> struct IsText : std::false_type {};
template <std::size_t L> struct IsText<Text<L>> : std::true_type {};

template <class T>
concept Contiguous = requires(T& t) {
  std::data(t);
  std::size(t);
} && !std::is_convertible_v<T, std::string_view>;

template <class T>
void addOut(std::vector<OutSegment>& out, const T& value) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, int>) {
    out.push_back({OutSegment::Int, &value, 1, 0});
  } else if constexpr (std::is_same_v<U, float>) {
    out.push_back({OutSegment::Real, &value, 1, 0});
  } else if constexpr (std::is_same_v<U, double>) {
    out.push_back({OutSegment::Double, &value, 1, 0});
  } else if constexpr (IsText<U>::value) {
    out.push_back({OutSegment::Chars, value.chars.data(), 1, value.chars.size()});
  } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
    std::string_view s(value);
    out.push_back({OutSegment::Chars, s.data(), 1, s.size()});
  } else if constexpr (Contiguous<const U>) {
    using E = std::remove_cvref_t<decltype(*std::data(value))>;
    const std::size_t n = std::size(value);
    if constexpr (std::is_same_v<E, int>) {
      out.push_back({OutSegment::Int, std::data(value), n, 0});
    } else if constexpr (std::is_same_v<E, float>) {
      out.push_back({OutSegment::Real, std::data(value), n, 0});
    } else if constexpr (std::is_same_v<E, double>) {
      out.push_back({OutSegment::Double, std::data(value), n, 0});
    } else if constexpr (IsText<E>::value) {
      // Text<L> is a plain array of L characters: consecutive texts are consecutive characters.
      static_assert(sizeof(E) == sizeof(E::chars));
      out.push_back({OutSegment::Chars, std::data(value), n, sizeof(E)});
    } else {
      static_assert(sizeof(E) == 0, "records: unsupported element type in a write list");
    }
  } else {
    static_assert(sizeof(U) == 0, "records: unsupported value type in a write list");
  }
}

template <class T>
void addIn(std::vector<InSegment>& in, T&& place) {
  using U = std::remove_cvref_t<T>;
  static_assert(!std::is_const_v<std::remove_reference_t<T>> || Contiguous<U>,
                "records: a read fills places, not constants");
  if constexpr (std::is_same_v<U, int>) {
    in.push_back({InSegment::Int, &place, 1, 0});
  } else if constexpr (std::is_same_v<U, float>) {
    in.push_back({InSegment::Real, &place, 1, 0});
  } else if constexpr (std::is_same_v<U, double>) {
    in.push_back({InSegment::Double, &place, 1, 0});
  } else if constexpr (IsText<U>::value) {
    in.push_back({InSegment::Chars, place.chars.data(), 1, place.chars.size()});
  } else if constexpr (Contiguous<U>) {
    using E = std::remove_cvref_t<decltype(*std::data(place))>;
    static_assert(!std::is_const_v<std::remove_reference_t<decltype(*std::data(place))>>,
                  "records: a read fills places, not constants");
    const std::size_t n = std::size(place);
    if constexpr (std::is_same_v<E, int>) {
      in.push_back({InSegment::Int, std::data(place), n, 0});
    } else if constexpr (std::is_same_v<E, float>) {
      in.push_back({InSegment::Real, std::data(place), n, 0});
    } else if constexpr (std::is_same_v<E, double>) {
      in.push_back({InSegment::Double, std::data(place), n, 0});
    } else if constexpr (IsText<E>::value) {
      static_assert(sizeof(E) == sizeof(E::chars));
      in.push_back({InSegment::Chars, std::data(place), n, sizeof(E)});
    } else {
      static_assert(sizeof(E) == 0, "records: unsupported element type in a read list");
    }
  } else {
    static_assert(sizeof(U) == 0, "records: unsupported place type in a read list");
  }
}

}  // namespace detail

// What a run does when an input file does not exist.  It never creates it.
enum class WhenMissing {
  stopAtOpen,       // a deck: the constructor throws "file not found, unit U, file F; HINT"
  stopAtFirstRead,  // the work file: the first read throws it, with the hint set by then
};

// A file read record by record (a DataDeck, the work file).  The constructor opens the file
// under its fixed name; a missing file is never created, in a run or a check run.  A real field without a decimal point whose implied decimals change its
// value, and a comma inside a numeric field, are read by the rules and warned of
// (records::warn).  A real field whose text lies beyond the largest 32-bit real (3.4028235e+38)
// never becomes an infinity: the read throws one line naming the file, the line, the field and
// the text, "F, line L, field at columns A-B: value 0.400E+39 is out of range, limit
// 3.4028235e+38 (the largest 32-bit real)".
class InputFile {
 public:
  InputFile(int unit, std::string fileName, WhenMissing whenMissing = WhenMissing::stopAtOpen);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Reads one layout's worth of values into the places, in order (rules of the notation).
  template <class... Places>
  void read(std::string_view layout, Places&&... places) {
    segmentsIn_.clear();
    (detail::addIn(segmentsIn_, std::forward<Places>(places)), ...);
    readSegments(layout, segmentsIn_);
  }

  // One read of a list that carries its own length in its first field, such as the group
  // counts "(30I2)" with the number of groups in columns 1-2: the count, then that many
  // values, continuing on further records by the layout.  `checkCount` sees the count and its
  // line before any value is stored and rejects it by throwing; the values are then read into
  // a list of that length (none for a count of zero or less).
  void readCounted(std::string_view layout, int& count, std::vector<int>& values,
                   const std::function<void(int count, int line)>& checkCount);

  // The record as text, without its line end: for list labels that decide whether a record
  // ends a list.  Does not consume it; throws end-of-file when there is none.
  std::string_view peekRecord();

  int unit() const { return unit_; }
  const std::string& fileName() const { return fileName_; }
  // True when the file did not exist (WhenMissing::stopAtFirstRead: the first read stops).
  bool missing() const { return missing_; }

  bool exists() const { return !missing_; }

  // How warnings and diagnostics name a field of this file: by its line and columns (a deck,
  // "F, line 7, field at columns 11-20"), or, once this is called, by its record and the number
  // of the value on it (the work file, "F, record 3, node value 18 (columns 171-180)").
  void nameFieldsAsNodeValues() { nodeValueNames_ = true; }
  // The words after "file not found, unit U, file F; " when a read finds the file missing,
  // e.g. which run writes it.  The default asks for the program to be run beside its deck.
  void setMissingHint(std::string hint) { missingHint_ = std::move(hint); }

  // Line numbers (from 1) of the records the last read consumed: the first, and the line from
  // which the value with the given index (from 0, across all places) was taken.
  int firstLineOfLastRead() const { return firstLine_; }
  int lineOfValue(std::size_t valueIndex) const;

  void readSegments(std::string_view layout, const std::vector<detail::InSegment>& segments);

  // Reads the next record as values.size() fields of ten columns in the form the work file is
  // written in, a blank or '-', then 0.dddE and a signed two-digit exponent, as (E10.3) would
  // read them (the same correctly rounded floats or doubles).  When the record is not wholly of
  // that form (shorter, blanks or commas inside a field, another notation), or there is none,
  // nothing is consumed and false returned: the caller then reads the record by its layout.
  bool readPlainExponents(std::span<float> values);
  bool readPlainExponents(std::span<double> values);

 private:
  bool nextRecord();  // loads the next record into record_; false at end of file
  [[noreturn]] void fail(const char* what, int line) const;
  // Warnings of a field that reads otherwise than it looks (records::warn).
  void warnImpliedDecimals(std::size_t pos, std::size_t width, int digits, std::string_view field,
                           const std::string& value) const;
  void warnComma(std::size_t pos, std::string_view before, std::string_view whole) const;
  // A real field whose text overflows the real it is read into (largest: its largest value).
  [[noreturn]] void failBeyondReals(std::size_t pos, std::size_t width, std::string_view field,
                                    const std::string& largest) const;
  template <class Real>
  bool readPlainExponentsOf(std::span<Real> values);
  // "F, line L, field at columns A-B" (or the node-value form) for the field being read.
  std::string fieldAt(std::size_t pos, std::size_t width) const;

  [[noreturn]] void failMissing() const;

  friend class Reader;  // the read engine of records.cpp

  int unit_;
  std::string fileName_;
  std::FILE* file_ = nullptr;
  bool missing_ = false;
  bool nodeValueNames_ = false;
  std::string missingHint_ = "run the program in the directory that holds it";
  std::vector<char> buffer_;
  std::size_t bufferPos_ = 0;
  std::size_t bufferEnd_ = 0;
  bool eof_ = false;
  std::string record_;
  bool havePeeked_ = false;
  int lineNumber_ = 0;  // number of the record in record_
  int firstLine_ = 0;
  std::vector<int> valueLines_;  // the line of each value of the last read, by index
  std::vector<detail::InSegment> segmentsIn_;
};

// Where the records of an output go.
enum class Destination {
  keptFile,  // to the kept output of its name (frame::KeptOutput): a run's outputs
  nowhere,   // formed as a run forms them and dropped; no file is opened: a check run's outputs
};

// A file written record by record (a ResultReport, the work file, wave0.txt).  To a kept file,
// the constructor opens the KeptOutput of its name, and close() or closeOutputs() puts it in
// NAME's place, which every program does at its end; nowhere, it opens nothing.  Either way a
// name taken by a directory is refused with "open failure", as the run would be.
class OutputFile {
 public:
  OutputFile(int unit, std::string fileName, frame::OnFailure onFailure = frame::OnFailure::keepPrevious,
             Destination destination = Destination::keptFile);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  template <class... Values>
  void write(std::string_view layout, const Values&... values) {
    segmentsOut_.clear();
    (detail::addOut(segmentsOut_, values), ...);
    writeSegments(layout, segmentsOut_);
  }

  // Flushes, syncs and renames the file into place and syncs its directory: closeOutputs({this}).
  void close();

  int unit() const { return unit_; }
  const std::string& fileName() const { return fileName_; }

  void writeSegments(std::string_view layout, const std::vector<detail::OutSegment>& segments);

 private:
  friend void closeOutputs(std::initializer_list<OutputFile*> files);

  void emit(std::string_view record);  // one record and its CR LF

  int unit_;
  std::string fileName_;
  std::optional<frame::KeptOutput> file_;  // none for Destination::nowhere
  std::string record_;   // the record being composed
  std::vector<detail::OutSegment> segmentsOut_;
};

// Ends a run's outputs together (frame::closeKeptOutputs); null pointers (files the run did
// not open) and outputs to nowhere are skipped.
void closeOutputs(std::initializer_list<OutputFile*> files);

// Formats values into records by a layout, without any file: the engine behind OutputFile.
// Each returned string is one record without its line end.
std::vector<std::string> formatRecords(std::string_view layout,
                                       const std::vector<detail::OutSegment>& segments);
template <class... Values>
std::vector<std::string> format(std::string_view layout, const Values&... values) {
  std::vector<detail::OutSegment> segments;
  (detail::addOut(segments, values), ...);
  return formatRecords(layout, segments);
}

// Checks a layout string and throws std::invalid_argument when it is malformed (a programming
// error, which tests catch).  Every read and write checks its layout the same way.
void checkLayout(std::string_view layout);

// Rejects a deck value: throws RunError with one line naming the file, the line, the field,
// the value and the limit, e.g.
//   "eigen-d.txt, line 3, field NX (X-division): value 70 is out of range, limit 60"
[[noreturn]] void rejectValue(const InputFile& deck, int line, std::string_view field,
                              long long value, std::string_view limit);

}  // namespace records
