#pragma once

// How much memory this process holds, from /proc/self/status: for tests that check a fault
// leaves the process no larger than a bound, not for timing anything.

#include <QByteArray>
#include <QFile>

#if defined(__SANITIZE_ADDRESS__)
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstddef>

// The sanitizer runtime's count of the heap's live bytes (g++ ships no header that declares it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace tovu::test {

// One "Vm...:  <n> kB" line of /proc/self/status in bytes; -1 when it cannot be read.
inline qint64 procStatusBytes(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (!line.startsWith(QByteArray(field + ':')))
            continue;
        const QByteArray kb = line.mid(field.size() + 1).trimmed().split(' ').value(0);
        bool ok = false;
        const qint64 n = kb.toLongLong(&ok);
        return ok ? n * 1024 : -1;
    }
    return -1;
}

// The memory the process holds now.
inline qint64 residentBytes()
{
    return procStatusBytes("VmRSS");
}

// Starts a new peak: from here on `peakResidentBytes` reports the most held since this call.
// False when the kernel does not allow it (the peak then covers the process's whole life).
inline bool resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

inline qint64 peakResidentBytes()
{
    return procStatusBytes("VmHWM");
}

// Measures what running `run` adds to the process at its worst: the peak since a reset, or, when
// the peak cannot be reset, what the process holds after `run` (the weaker check).
// Under AddressSanitizer every freed block waits in its quarantine (up to 256 MB), which the
// process's figures count as held: the growth is then the most the heap's live blocks grew,
// sampled while `run` turns the event loop and once after it.
template<typename Run>
qint64 residentGrowth(Run &&run)
{
#if defined(__SANITIZE_ADDRESS__)
    const auto live = [] {
        return qint64(__sanitizer_get_current_allocated_bytes());
    };
    const qint64 start = live();
    qint64 most = start;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { most = std::max(most, live()); });
    sampler.start(1);
    run();
    sampler.stop();
    return std::max(most, live()) - start;
#else
    const bool peak = resetPeakResident();
    const qint64 before = residentBytes();
    run();
    return (peak ? peakResidentBytes() : residentBytes()) - before;
#endif
}

} // namespace tovu::test
