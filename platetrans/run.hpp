// The run of platetrans, in its order: open the deck and the report, read the deck record by
// record with its echo, build the two-slab model and its matrices, integrate step by step
// writing wave0.txt and accwork0, and write the result tables.
#pragma once

#include "real.hpp"

#include <optional>

#include "deck.hpp"
#include "matrices.hpp"
#include "records.hpp"
#include "statistics.hpp"

namespace platetrans::inline FLOOR_REAL_SPACE {

// The per-step files a deck names, opened as its control record is read: wave0.txt on unit 4
// and accwork0, to their kept files in a run and to nowhere in a check run.
struct StepFiles {
  std::optional<records::OutputFile> wave;
  std::optional<records::OutputFile> work;
  void open(const Control& control, records::Destination destination);
  // The open files, null for those the deck does not name.
  records::OutputFile* waveFile() { return wave ? &*wave : nullptr; }
  records::OutputFile* workFile() { return work ? &*work : nullptr; }
};

// The whole program in the working directory.
void runPlatetrans();

// `platetrans --check`: reads respn-d.txt as a run does and lists what it understood; opens no
// output.  Faults throw records::RunError as in a run (records::runCheck lists them).
void checkPlatetrans();

// Factors the effective stiffness and runs the N steps, writing the per-step files that are
// open; returns the gathered statistics.
ResponseStatistics integrateResponse(const Study& study, GlobalMatrices& g, records::OutputFile* wave,
                                     records::OutputFile* work);

}  // namespace platetrans::inline FLOOR_REAL_SPACE
