#pragma once

// The moments a benchmarked program passes on its way to the dashboard's
// first request, as lines on its standard error that the benchmark reads
// afterwards: "orvanta-bench: <milestone> <steady clock in ns>". The clock
// is the system's monotonic one, which the benchmark reads too.
#include <QByteArray>
#include <QList>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace orvanta::bench {

inline void passMilestone(const char* name) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::fprintf(stderr, "orvanta-bench: %s %lld\n", name,
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    std::fflush(stderr);
}

// Every milestone in `output`, by name, at its first passing.
inline std::map<std::string, std::chrono::steady_clock::time_point> milestonesIn(const QByteArray& output) {
    std::map<std::string, std::chrono::steady_clock::time_point> passed;
    for (const QByteArray& line : output.split('\n')) {
        const qsizetype at = line.indexOf("orvanta-bench: ");
        if (at < 0) {
            continue;
        }
        const QList<QByteArray> fields = line.mid(at).trimmed().split(' ');
        bool numeric = false;
        const long long ns = fields.size() == 3 ? fields[2].toLongLong(&numeric) : 0;
        if (numeric) {
            passed.emplace(fields[1].toStdString(),
                           std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns)));
        }
    }
    return passed;
}

}  // namespace orvanta::bench
