#pragma once

#include <QSize>
#include <QString>
#include <QWidget>
#include <optional>

namespace trellion {

// A small dialog with the width and the height of a picture, in pixels.
std::optional<QSize> AskPictureSize(QWidget* parent, QSize shown);
// Asks whether to stop the run going and close the window; true where the user says so.
bool AskToStopRun(QWidget* parent);
// Asks a run's label, starting from `current`; empty where the user cancels.
std::optional<QString> AskRunLabel(QWidget* parent, const QString& current);

}  // namespace trellion
