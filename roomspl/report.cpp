// The report sound-r.txt: the vibration part and the room part, each with its own title and
// input data list before its results.
#include "report.hpp"

namespace roomspl::inline FLOOR_REAL_SPACE {

namespace {

void writeTitle(records::OutputFile& report, const RunControl& run) {
  // The first character of each record is Fortran carriage control: '1' starts a page, '0' leaves
  // a line blank. The slash gives the page break a record of its own.
  report.write("('1',/,'0',T10,'*** TITLE OF CALCULATION ***')");
  report.write("(' ',T18,12A5)", run.title);
}

void writeBandHeading(records::OutputFile& report) {
  // Each label is ten characters wide to sit over a row's TR2,F8.1 pair; 'point' and TR2 fill the
  // seven columns that a row's number or 'total' takes.
  report.write("(' ',T18,'point',TR2,' 31.5 (Hz)','   63 (Hz)','  125 (Hz)','  250 (Hz)','  500 (Hz)',' 1000 (Hz)')");
}

}  // namespace

void writeVibrationPart(records::OutputFile& report, const RunControl& run, const BandLevels& levels) {
  const real dtMs = run.timeStep * 1000.0_r;
  writeTitle(report, run);
  report.write("('0',T10,'*** INPUT DATA LIST ***')");
  report.write("(' ',T13,'/ CALCULAION CONDITION /')");
  report.write("(' ',T18,'N, dt, T, df =',I5,',',F8.5,'(msec),',F8.5,'(sec),',F8.3,'(Hz)')",
               run.samples, dtMs, run.recordLength, run.lineSpacing);
  report.write("('0',T10,'*** CALCULAION RESULTS ***')");
  report.write("(' ',T13,'/ VAL(dB) AT POINTS /')");
  writeBandHeading(report);
  // Rows here are plate elements, counted from 1, under the shared 'point' heading.
  for (int e = 1; e <= static_cast<int>(levels.levels.size()); ++e)
    report.write("(' ',T18,TR2,I3,TR2,6(TR2,F8.1))", e, levels.of(e));
  report.write("(' ',T18,'total',TR2,6(TR2,F8.1))", levels.total);
}

void writeRoomPart(records::OutputFile& report, const RunControl& run, const Room& room,
                   const RoomInput& input, const RoomModes& modes, const BandLevels& levels) {
  const real dtMs = run.timeStep * 1000.0_r;
  const Admittance& a = input.admittance;
  writeTitle(report, run);
  report.write("('0',T10,'*** INPUT DATA LIST ***')");
  report.write("(' ',T13,'/ ROOM CONDITION /')");
  report.write("(' ',T18,'lx,ly,lz (m)=',F8.3,',',F8.3,',',F8.3)", room.lx, room.ly, room.lz);
  report.write("(' ',T18,'conductance =',E10.3,',',E10.3)", a.conductance, a.conductanceExponent);
  report.write("(' ',T18,'susceptance =',E10.3,',',E10.3)", a.susceptance, a.susceptanceExponent);
  report.write("(' ',T13,'/ CALCULAION CONDITION /')");
  // The label names four values but five are written: run.lines stands in parentheses after N.
  report.write("(' ',T18,'N, dt, T, df =',I5,'(',I4,')',',',F8.5,'(msec),',F8.5,'(sec),',F8.3,'(Hz)')",
               run.samples, run.lines, dtMs, run.recordLength, run.lineSpacing);
  report.write("(' ',T13,'/ CALCULAION POINT (x,y,z) /')");
  // The number printed here also labels the point's row of levels below.
  for (int p = 1; p <= static_cast<int>(input.points.size()); ++p) {
    const Point& q = input.points[static_cast<std::size_t>(p - 1)];
    report.write("(' ',T18,'point',I2,TR5,3F10.3)", p, q.x, q.y, q.z);
  }
  report.write("('0',T10,'*** CALCULAION RESULTS ***')");
  // Slot (0, 0, 0) is in the slot count but is never solved, so 2 by 2 by 2 slots with zero
  // admittance print 7 in 8. Dropped modes are not in the first number.
  report.write("(' ',T13,'/ SPL(dB) AT POINTS /',TR5,'non-converge mode',I5,'in ',I5)",
               modes.nonConverged, modes.slotCount());
  writeBandHeading(report);
  for (int p = 1; p <= static_cast<int>(levels.levels.size()); ++p)
    report.write("(' ',T18,TR3,I2,TR2,6(TR2,F8.1))", p, levels.of(p));
  // An energy mean over the points, not a mean of decibels: 60 and 70 dB give 67.4.
  report.write("(' ',T18,'total',TR2,6(TR2,F8.1))", levels.total);
}

}  // namespace roomspl::inline FLOOR_REAL_SPACE
