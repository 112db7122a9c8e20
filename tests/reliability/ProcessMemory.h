#pragma once

#include <QtGlobal>

// The memory figures of a running process, as /proc/<pid>/status gives them, in kibibytes;
// 0 when the process is gone or the figure is missing.
class ProcessMemory {
public:
    explicit ProcessMemory(qint64 pid);

    // Resident set size now.
    qint64 residentKiB() const;
    // The highest resident set size so far.
    qint64 peakResidentKiB() const;

private:
    qint64 field(const char *name) const;

    qint64 m_pid;
};
