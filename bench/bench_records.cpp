// The work file accwork0 at its largest: 1,024 records of 2,501 E10.3 values, written and read
// through the record component (read by the work file's own reader, and by the general reading
// of its layout), against a yardstick of the C library's own conversions
// (snprintf "%10.3E" and strtof over the same fields and the same files).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "accwork.hpp"
#include "records.hpp"

namespace {

constexpr int kSteps = 1024;
constexpr int kValues = records::kWorkRecordCapacity;

std::vector<float> stepValues(int step) {
  std::vector<float> v(kValues);
  for (int i = 0; i < kValues; ++i) {
    v[static_cast<std::size_t>(i)] =
        static_cast<float>((i * 37 + step * 11) % 2001 - 1000) * 1.0e-3f * static_cast<float>(1 + step % 7);
  }
  return v;
}

std::string benchFile(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

void RecordsWrite(benchmark::State& state) {
  const std::string path = benchFile("floorsuite-bench-accwork0");
  const auto values = stepValues(3);
  for (auto _ : state) {
    records::OutputFile work(9, path);
    for (int s = 0; s < kSteps; ++s) records::writeWorkRecord(work, values);
    work.close();
  }
  state.SetItemsProcessed(state.iterations() * kSteps * kValues);
}

void LibcWrite(benchmark::State& state) {
  const std::string path = benchFile("floorsuite-bench-libc");
  const auto values = stepValues(3);
  std::string line(static_cast<std::size_t>(kValues) * 10 + 3, ' ');
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    for (int s = 0; s < kSteps; ++s) {
      char* p = line.data();
      for (float v : values) p += std::snprintf(p, 11, "%10.3E", static_cast<double>(v));
      *p++ = '\r';
      *p++ = '\n';
      std::fwrite(line.data(), 1, static_cast<std::size_t>(p - line.data()), f);
    }
    std::fclose(f);
  }
  state.SetItemsProcessed(state.iterations() * kSteps * kValues);
}

void RecordsRead(benchmark::State& state) {
  const std::string path = benchFile("floorsuite-bench-accwork0-read");
  {
    records::OutputFile work(9, path);
    for (int s = 0; s < kSteps; ++s) records::writeWorkRecord(work, stepValues(s));
    work.close();
  }
  std::vector<float> values(kValues);
  for (auto _ : state) {
    records::InputFile work(4, path);
    for (int s = 0; s < kSteps; ++s) records::readWorkRecord(work, values);
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * kSteps * kValues);
}

// The same file read by the general reading of the layout (2501E10.3), which the work file's
// own reader leaves to records of any other form.
void RecordsReadByLayout(benchmark::State& state) {
  const std::string path = benchFile("floorsuite-bench-accwork0-read");
  std::vector<float> values(kValues);
  for (auto _ : state) {
    records::InputFile work(4, path);
    for (int s = 0; s < kSteps; ++s) work.read("(2501E10.3)", values);
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * kSteps * kValues);
}

void LibcRead(benchmark::State& state) {
  const std::string path = benchFile("floorsuite-bench-accwork0-read");
  std::vector<float> values(kValues);
  std::vector<char> line(static_cast<std::size_t>(kValues) * 10 + 16);
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    for (int s = 0; s < kSteps; ++s) {
      if (std::fgets(line.data(), static_cast<int>(line.size()), f) == nullptr) break;
      char field[11];
      for (int i = 0; i < kValues; ++i) {
        std::memcpy(field, line.data() + i * 10, 10);
        field[10] = '\0';
        values[static_cast<std::size_t>(i)] = std::strtof(field, nullptr);
      }
    }
    std::fclose(f);
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * kSteps * kValues);
}

BENCHMARK(RecordsWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(LibcWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(RecordsRead)->Unit(benchmark::kMillisecond);
BENCHMARK(RecordsReadByLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(LibcRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
