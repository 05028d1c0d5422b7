// Another program to drag files from, for the X server tests: a small window that, when pressed,
// drags the files named on its command line and then prints "taken" where a window took them,
// else "not taken". It stays until it is ended: the window they were dropped on reads them from it
// after the drop.
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <iostream>
#include <utility>

#include "measure/executable_memory.h"

namespace {

class TDragSource : public QLabel {
 public:
  explicit TDragSource(QList<QUrl> files)
      : QLabel(QStringLiteral("Drag me")), files_(std::move(files)) {
    setWindowTitle(QStringLiteral("Drag source"));
    setAlignment(Qt::AlignCenter);
    resize(160, 120);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls(files_);
    drag->setMimeData(data);
    const bool taken = drag->exec(Qt::CopyAction) == Qt::CopyAction;
    std::cout << (taken ? "taken" : "not taken") << std::endl;
  }

 private:
  QList<QUrl> files_;
};

}  // namespace

int main(int argc, char* argv[]) {
  trellion::RefuseWritableExecutableMemory();
  QApplication application(argc, argv);
  QList<QUrl> files;
  for (const QString& path : application.arguments().mid(1)) files << QUrl::fromLocalFile(path);
  TDragSource source(files);
  source.show();
  return QApplication::exec();
}
