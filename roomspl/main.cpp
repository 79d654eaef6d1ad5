#include "records.hpp"
#include "roomspl.hpp"

int main() { return records::runProgram(roomspl::runRoomSound); }
