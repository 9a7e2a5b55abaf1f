#pragma once

// What the benches share: the median of their rounds and of their pairs' ratios, and the time
// of a step with its events.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The median of the pairs' ratios over[i] / under[i]: the two sides of a pair ran moments
// apart, so a busy spell of the machine moves both.
inline double MedianRatio(const std::vector<double>& over, const std::vector<double>& under)
{
    std::vector<double> ratios;
    const size_t n = std::min(over.size(), under.size());
    ratios.reserve(n);
    for (size_t i = 0; i < n; ++i)
        ratios.push_back(over[i] / under[i]);
    return Median(std::move(ratios));
}

// Microseconds per step over steps first .. first + count - 1, the events let through after
// each step as the event loop would, so what a step makes Qt lay out and paint counts too.
inline double MicrosPerStep(const std::function<void(int)>& step, int first, int count)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = first; i < first + count; ++i) {
        step(i);
        QCoreApplication::processEvents();
    }
    return double(timer.nsecsElapsed()) / 1000.0 / count;
}
