#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace trellion {

// What the window asks a file dialog for.
struct TFileRequest {
  QString caption;
  QString path;     // the folder to start in, with the proposed file name when saving
  QString filters;  // as in "Run reports (*.json);;CSV files (*.csv)"; the first is chosen
};

// The dialogs that ask for a file name: each returns the chosen path, or an empty one when the
// user cancels. Tests put in their own, so that nothing waits for a user.
struct TFileDialogs {
  std::function<QString(QWidget* parent, const TFileRequest& request)> saveFileName;
  std::function<QString(QWidget* parent, const TFileRequest& request)> openFileName;
};

// The desktop's file dialogs. The save dialog asks before it replaces a file, and adds the
// chosen filter's extension to a name that has none.
TFileDialogs StandardFileDialogs();

}  // namespace trellion
