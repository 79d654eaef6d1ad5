/*
 * Lays out the printed report through format strings in the Fortran manner, each opening with a
 * quoted line-control character, followed by T column positions and edit fields. The functions
 * keep no state of their own: all of them append to the one OutputFile they are given, so the
 * order of the calls is the order on the page. The heading comes first, then the input list, the
 * echoed boundary records and the result tables. Nearly all values are printed as handed over, so
 * callers supply them in the units the captions name.
 */
#include "report.hpp"
#include "real.hpp"

namespace platetrans::inline FLOOR_REAL_SPACE {

void writeHeading(records::OutputFile& report) {
  report.write("('1',/,'0',T5,'*** RESPONSE OF STEP-STIFFNESS PLATE ***')");
}

namespace {

void writeMaterial(records::OutputFile& report, const SlabMaterial& m) {
  // A doubled apostrophe inside a quoted format string prints as one, so this reads YOUNG'S
  // MODULUS.
  report.write("('0',T20,'YOUNG''S MODULUS  ------- ',E10.3,' (kg/m**2)',T75,'POISSON RATIO  --------- ',F6.2)",
               m.modulus, m.poisson);
  // The density is held in units a thousand times larger than the caption's: a value of 2.4 prints
  // as 2400.0 kg/m**3.
  report.write("('0',T20,'DENSITY  --------------- ',F8.1,' (kg/m**3)',T75,'THICKNESS(PLATE)  ------ ',F6.3,' (m)')",
               m.densityRead * 1000.0_r, m.thickness);
}

void writeDivisions(records::OutputFile& report, int nx, int ny) {
  report.write("('0',T20,'X-DIVISION  ------------ ',I4,T75,'Y-DIVISION  ------------ ',I4)", nx, ny);
}

void writeDamping(records::OutputFile& report, real alpha, real beta) {
  report.write("('0',T20,'DAMPING ALFA  ---------- ',F10.6,T75,'DAMPING BETA  ---------- ',F10.6)", alpha, beta);
}

}  // namespace

// Reads the model as it stands at the call, so the slabs, the damping and the time control must
// have been read before it. The pitch is expected in milliseconds.
void writeInputDataList(records::OutputFile& report, const Title& title, const TwoSlabModel& model,
                        real pitchMs, int steps) {
  // The frame starts in column 8 and is 73 characters wide, so it ends in column 80, where the
  // lines below place their right-hand X. A change of the width has to move that T80 too.
  report.write("('1',/,'0',T8,73('X'))");
  report.write("(' ',T8,'X',T80,'X')");
  report.write("(' ',T8,'X',T12,'TRANSIENT RESPONSE ANALYSIS OF',' RECTANGULAR PLATE',T80,'X')");
  report.write("(' ',T8,'X',T26,'SUBJECTED TO TRANSVERSE FORCE')");
  report.write("(' ',T8,'X',T80,'X')");
  report.write("(' ',T8,73('X'))");
  report.write("('3',T10,'*** TITLE OR MEMO ***')");
  // The title is twelve pieces of five characters, printed without gaps as 60 characters from
  // column 15 to column 74.
  report.write("('0',T15,12A5)", title);
  report.write("('3',T10,'*** INPUT DATA LIST ***')");
  report.write("('0',T14,'/  MATERIAL (LOWER SLAB) /')");
  writeMaterial(report, model.lower);
  report.write("('0',T20,'X-LENGTH  -------------- ',F7.3,' (m)',T75,'Y-LENGTH  -------------- ',F7.3,' (m)')",
               model.xLength, model.yLength);
  writeDivisions(report, model.grid.nx, model.grid.ny);
  writeDamping(report, model.damping.alphaLower, model.damping.betaLower);
  // The upper slab's material, divisions and damping are printed only when there is one; the lower
  // slab's block above is unconditional.
  if (model.hasUpper) {
    report.write("('0',T14,'/  MATERIAL (UPPER SLAB) /')");
    writeMaterial(report, model.upperMaterial);
    writeDivisions(report, model.upperRectangle.rx, model.upperRectangle.ry);
    writeDamping(report, model.damping.alphaUpper, model.damping.betaUpper);
  }
  report.write("('3',T14,'/  CALCULATION  /')");
  report.write("('0',T20,'TIME PITCH  ------------ ',F10.4,' (msec)',T75,'CAL. NUMBER  ----------- ',I6)",
               pitchMs, steps);
}

void writeBoundaryHeading(records::OutputFile& report, bool upperSlab) {
  if (upperSlab) {
    report.write("('3',T14,'/  BOUNDARY CONDISION (UPPER SLAB) /')");
  } else {
    report.write("('3',T14,'/  BOUNDARY CONDISION (LOWER SLAB) /')");
  }
}

void writeInPlaneHeading(records::OutputFile& report) { report.write("('0',T20,'IN-PLANE')"); }

void writeBendingHeading(records::OutputFile& report) { report.write("('0',T20,'BENDING')"); }

// The four integers share one 4I5 group, so their order in the call is their order on the line:
// first, steps, last, code.
void writeRangeEcho(records::OutputFile& report, const records::Text<5>& label, int first, int steps,
                    int last, int code) {
  report.write("('0',T25,A5,4I5)", label, first, steps, last, code);
}

// The array is passed whole and supplies five of the six integers of 6I5; the code takes the
// sixth. A change of the array's size needs the same change in the format.
void writeNodeListEcho(records::OutputFile& report, const records::Text<5>& label,
                       const std::array<int, 5>& nodes, int code) {
  report.write("('0',T25,A5,6I5)", label, nodes, code);
}

// Turns the node order, which runs up y first and then on to the next x, into printed rows. With
// nx = 2 and ny = 1 the first row shows nodes 2, 4, 6 and the second 1, 3, 5. The vector must hold
// at least (nx + 1)(ny + 1) values.
void writeDistributionGrid(records::OutputFile& report, const std::vector<real>& values, int nx, int ny) {
  std::vector<real> row(static_cast<std::size_t>(nx + 1));
  for (int r = 1; r <= ny + 1; ++r) {
    // Column i ends at node i(ny + 1), its largest y, and each further row steps one node back.
    // For ny = 3, column 2 gives node 8 in row 1 and node 5 in row 4.
    for (int i = 1; i <= nx + 1; ++i) at(row, i) = at(values, i * (ny + 1) - r + 1);
    // The group holds 30 values, so a row of up to 29 elements in x fits one pass of the format.
    report.write("('3',T10,30(F5.2,TR1))", row);
  }
}

// Prints finished figures: scaling to micron, cm/sec and gal, as well as normalizing, must be done
// before the call. The divisions must be those of the lower grid, since all five distributions go
// through the same grid layout.
void writeResultTables(records::OutputFile& report, const ResultTables& r, int nx, int ny) {
  // Maximum values.
  report.write("('1',/,'3',T10,'***  RESPONCE MAXIMUM VALUE  ***',/,/)");
  report.write("(' ',T19,87('-'))");
  report.write("(' ',T23,'CONTENTS',T35,'I',T39,'DISPLACEMENT(micron)',T61,'I',T64,'VELOCITY(cm/sec)',T82,'I',T85,'ACCELERATION(gal)')");
  report.write("(' ',T19,87('-'))");
  report.write("(' ',T35,'I',T61,'I',T82,'I')");
  // The fields sit between the bars in columns 35, 61 and 82; the time and node lines below keep
  // to the same bars, so a moved column has to be moved in each of these formats.
  report.write("(' ',T25,'VALUE',T35,'I',T44,F8.2,T61,'I',T68,F8.2,T82,'I',T89,F8.2)", r.maxD, r.maxV, r.maxA);
  report.write("(' ',T35,'I',T61,'I',T82,'I')");
  report.write("(' ',T35,'I',T61,'I',T82,'I')");
  report.write("(' ',T23,'TIME(msec)',T35,'I',T44,F8.2,T61,'I',T68,F8.2,T82,'I',T89,F8.2)", r.timeD, r.timeV, r.timeA);
  report.write("(' ',T35,'I',T61,'I',T82,'I')");
  report.write("(' ',T35,'I',T61,'I',T82,'I')");
  report.write("(' ',T23,'NODE NO.',T35,'I',T46,I4,T61,'I',T70,I4,T82,'I',T91,I4)", r.nodeD, r.nodeV, r.nodeA);
  report.write("(' ',T35,'I',T61,'I',T82,'I')");
  report.write("(' ',T19,87('-'))");
  report.write("('0',T38,'TABLE-     MAXIMUM VALUE OF RESPONSE',/,/,/,/,/)");

  // Distribution of the maximum displacement.
  writeDistributionGrid(report, r.maxDistribution, nx, ny);
  report.write("('3',T30,'TABLE-     MAXIMUM VALUE DISTRIBUTION',TR1,'(NORMALIZED) ; DISP.')");

  // Displacement mode at the maximum.
  report.write("('1',/,'3',T6,'*** DISPLACEMENT TRANSIENT MODE',' AT MAXIMUM ***',/,/,/)");
  writeDistributionGrid(report, r.modeDistribution, nx, ny);
  report.write("('3',T38,'TABLE-     DISPLACEMENT MODE (NORMALIZED)')");

  // Root mean squares.
  report.write("('1',/,'3',T6,'*** DISTRIBUTION OF ROOT MEAN SQUARE',' ***',/,/)");
  report.write("(' ',T18,92('-'))");
  report.write("(' ',T25,'CONTENTS',T40,'I',T43,'DISPLACEMENT(micron)',T64,'I',T68,'VELOCITY(cm/sec)',T86,'I',T90,'ACCELERATION(gal)')");
  report.write("(' ',T18,92('-'))");
  report.write("(' ',T40,'I')");
  // The counters show which steps the mean squares cover, both ends included: 101 and 500 stand
  // for 400 steps, the first 100 being left out of them.
  report.write("(' ',T21,'MEAN TIME (msec)',T40,'I',T50,F8.2,T60,'(COUNTER',T71,I4,T76,'--->',T82,I4,T87,')')",
               r.meanTime, r.firstStep, r.steps);
  report.write("(' ',T40,'I')");
  report.write("(' ',T18,92('-'))");
  report.write("(' ',T32,'I',T40,'I',T64,'I',T86,'I')");
  report.write("(' ',T32,'I',T34,'NODE',T40,'I',T50,I4,T64,'I',T73,I4,T86,'I',T96,I4)",
               r.rmsNodeD, r.rmsNodeV, r.rmsNodeA);
  report.write("(' ',T22,'MAXIMUM',T32,'I',T40,'I',T64,'I',T86,'I')");
  report.write("(' ',T32,'I',T34,'VALUE',T40,'I',T49,F10.5,T64,'I',T72,F10.5,T86,'I',T94,F10.5)",
               r.rmsD, r.rmsV, r.rmsA);
  report.write("(' ',T32,'I',T40,'I',T64,'I',T86,'I')");
  report.write("(' ',T18,92('-'))");
  report.write("(' ',T21,'MEAN VALUE',T40,'I',T64,'I',T86,'I')");
  // The mean acceleration has three decimals instead of five, but with a width of 8 its decimal
  // point still falls in column 98, below that of the maximum printed as F10.5 from the same
  // column.
  report.write("(' ',T40,'I',T49,F10.5,T64,'I',T72,F10.5,T86,'I',T94,F8.3)", r.meanD, r.meanV, r.meanA);
  report.write("(' ',T22,'IN TIME AND SPACE',T40,'I',T64,'I',T86,'I')");
  report.write("(' ',T18,92('-'))");
  report.write("('0',T42,'TABLE-     ROOT MEAN SQUARE',/)");

  writeDistributionGrid(report, r.rmsDistributionD, nx, ny);
  report.write("('3',T33,'TABLE-     RMS DISTRIBUTION (DISPLACEMENT )')");
  // Starts a new page before the velocity grid, so that each of the three RMS grids is followed by
  // its own caption on its own page.
  report.write("('1',/,'4')");
  writeDistributionGrid(report, r.rmsDistributionV, nx, ny);
  report.write("('3',T33,'TABLE-     RMS DISTRIBUTION (VELOCITY)')");
  report.write("('1',/,'4')");
  writeDistributionGrid(report, r.rmsDistributionA, nx, ny);
  report.write("('3',T33,'TABLE-     RMS DISTRIBUTION (ACCELERATION)')");
}

}  // namespace platetrans::inline FLOOR_REAL_SPACE
