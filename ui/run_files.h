#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include "results/run_results.h"

class QMimeData;

namespace trellion {

// `run`, read from the file at `path` as trellion-cli reads its inputs, provided the window can
// show it as one of its own runs: linear, at a memory size the memory-size field takes, with every
// pattern measured. Else throws std::runtime_error naming the file and what is wrong with it.
TRunResults WindowRun(TRunResults run, const QString& path);

// Writes `run` to `path`, whole or not at all: as CSV where the name ends in ".csv", else as a
// JSON run report, which needs the run's context. Throws std::runtime_error with the system's
// reason.
void SaveRun(const TRunResults& run, const QString& path);

// Writes `picture`, which must not be null, to `path` as PNG, whole or not at all. Throws
// std::runtime_error.
void SavePicture(const QImage& picture, const QString& path);

// The local files a drag brings that are named as results (.json or .csv); every one must be, or
// none is taken.
QStringList DraggedResultsFiles(const QMimeData* mime);

// The window's caption for `run` opened from the file `fileName`: the kernels that measured it
// where they are not the IA-32 ones, and the file's name.
QString OpenedRunCaption(const TRunResults& run, const QString& fileName);

}  // namespace trellion
