// What the benchmarks share: durations in milliseconds and microseconds, quantiles of sorted
// samples, and a fresh data folder for the files a run writes.
#pragma once

#include "platform/storage/Storage.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace ih_bench {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}
inline double Us(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// The sample below which a fraction `q` of the sorted samples lie; 0 for none.
inline double Quantile(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return 0;
    return sorted[std::min(sorted.size() - 1, size_t(double(sorted.size()) * q))];
}

// An emptied folder, made the data folder for as long as this lives, then removed.
class ScopedDataDir {
public:
    explicit ScopedDataDir(std::filesystem::path dir) : _dir(std::move(dir)) {
        std::error_code ec;
        std::filesystem::remove_all(_dir, ec);
        std::filesystem::create_directories(_dir);
        ih::Storage::SetDataDir(_dir.string());
    }
    // <temp folder>/<name>
    static ScopedDataDir InTemp(const std::string& name) {
        return ScopedDataDir(std::filesystem::temp_directory_path() / name);
    }
    ~ScopedDataDir() {
        std::error_code ec;
        std::filesystem::remove_all(_dir, ec);
    }
    ScopedDataDir(const ScopedDataDir&) = delete;
    ScopedDataDir& operator=(const ScopedDataDir&) = delete;

    const std::filesystem::path& Path() const { return _dir; }

private:
    std::filesystem::path _dir;
};

}  // namespace ih_bench
