// Runs one call of the thread team as a kernel of large work would, then prints the threads the
// process holds and the team's count:  "threads T processors P".
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <thread>

#include "team.hpp"

int main() {
  team::shareChunks(team::threadCount(0, 1LL << 40), 64,
                    [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
  const auto tasks = std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                   std::filesystem::directory_iterator());
  std::printf("threads %d processors %d\n", static_cast<int>(tasks), team::processors());
  return 0;
}
