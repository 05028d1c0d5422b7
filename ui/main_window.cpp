#include "ui/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <initializer_list>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>

#include "machine/machine.h"
#include "machine/machine_context.h"
#include "measure/core_clock.h"
#include "measure/kernel.h"
#include "results/input_file.h"
#include "results/run_kind.h"
#include "ui/anchors.h"
#include "ui/application.h"
#include "ui/explorer_window.h"
#include "ui/group_box.h"
#include "ui/image.h"
#include "ui/label.h"
#include "ui/run_files.h"
#include "ui/scale_bar.h"
#include "ui/spin_edit.h"
#include "view/graph.h"

namespace trellion {

double XScale = 1.0;
double YScale = 1.0;
TForm1* Form1 = nullptr;

namespace {

// A caption grows beyond its designed size where the font in use needs more room, rather than
// being cut off.
template <typename TLabelKind>
TLabelKind* FitCaption(TLabelKind* label) {
  label->resize(label->size().expandedTo(label->sizeHint()));
  return label;
}

template <typename TControl>
TControl* Place(TControl* control, const char* name, int left, int top, int width, int height) {
  control->setObjectName(QLatin1String(name));
  control->setGeometry(left, top, width, height);
  return control;
}

TScaleBar* ScaleBar(QWidget* parent, const char* name, int left, int top) {
  return Place(new TScaleBar(parent), name, left, top, 153, 17);
}

// Curves measured with other kernels than the IA-32 ones say so in the caption, so that nobody
// takes them for IA-32 curves.
QString WindowCaption(const TKernelForm& form) {
  if (&form == &Ia32Kernels) return QStringLiteral("Trellion");
  return QStringLiteral("Trellion (%1 kernels)")
      .arg(QLatin1String(form.label.data(), form.label.size()));
}

template <void (TForm1::*Handler)()>
auto Guarded(TForm1* form) {
  return [form] { RunGuarded([form] { (form->*Handler)(); }); };
}

// The one local file a drag brings, where it is named as results; else empty.
QString DraggedResultsFile(const QMimeData* mime) {
  const QStringList paths = DraggedResultsFiles(mime);
  return paths.size() == 1 ? paths.front() : QString();
}

QAction* Action(TForm1* form, const char* name, const QString& text, const QKeySequence& keys) {
  auto* action = new QAction(text, form);
  action->setObjectName(QLatin1String(name));
  action->setShortcut(keys);
  // The menu teaches the keys, whatever the desktop's habit for context menus.
  action->setShortcutVisibleInContextMenu(true);
  form->addAction(action);
  return action;
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent), measurePass_(MeasurePass), fileDialogs_(StandardFileDialogs()) {
  if (Form1 == nullptr) Form1 = this;
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Trellion"));
  // Where the designed font is missing, a sans serif of similar width keeps the captions in
  // their places; Qt takes the first of these it finds, else its general fallback.
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                             {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                              QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica")});
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(11);
  setFont(font);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  move(192, 114);
  resize(513, 297);
  setAcceptDrops(true);
  CreateControls();
  CreateActions();
  FormCreate();
}

TForm1::~TForm1() {
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::CreateControls() {
  CreatePictureAndButtons();
  CreateViewOptions();
  AnchorControls();
  OrderTabs();
  ConnectControls();
}

void TForm1::CreatePictureAndButtons() {
  Image1 = Place(new TImage(this), "Image1", 0, 0, 513, 201);
  Label3 = FitCaption(
      Place(new QLabel(QStringLiteral("Memory size (kb)"), this), "Label3", 0, 214, 79, 13));
  SpinEdit1 = Place(new TSpinEdit(this), "SpinEdit1", 88, 210, 121, 22);
  SpinEdit1->setRange(MinMemoryKB, MaxMemoryKB);
  SpinEdit1->setSingleStep(1);
  SpinEdit1->setValue(DefaultMemoryKB);
  btnGraph = Place(new QPushButton(QStringLiteral("Graph!"), this), "btnGraph", 216, 208, 75, 25);
  btnCopy = Place(new QPushButton(QStringLiteral("Copy"), this), "btnCopy", 296, 208, 75, 25);
  btnExit = Place(new QPushButton(QStringLiteral("Exit"), this), "btnExit", 438, 208, 75, 25);
  // Enter presses the focused button, as on native buttons. Outside a dialog no button becomes
  // the default by this, so Enter elsewhere, as in the spin field, presses none.
  for (QPushButton* button : {btnGraph, btnCopy, btnExit}) button->setAutoDefault(true);
}

// The contents of the group box keep to its left and top edges, so they never move in it.
void TForm1::CreateViewOptions() {
  GroupBox1 =
      Place(new TGroupBox(QStringLiteral("View options"), this), "GroupBox1", 0, 233, 513, 65);
  cbxSpike = Place(new QCheckBox(QStringLiteral("De-spike"), GroupBox1), "cbxSpike", 8, 16, 97, 17);
  cbxGlobalScale = Place(new QCheckBox(QStringLiteral("Global scale"), GroupBox1), "cbxGlobalScale",
                         104, 16, 97, 17);
  cbxInst = Place(new QCheckBox(QStringLiteral("X = instructions"), GroupBox1), "cbxInst", 224, 16,
                  105, 17);
  cbxIPC =
      Place(new QCheckBox(QStringLiteral("Show IPC lines"), GroupBox1), "cbxIPC", 376, 16, 97, 17);
  cbxIPC->setEnabled(false);
  Label1 =
      FitCaption(Place(new TLabel(QStringLiteral("x scale"), GroupBox1), "Label1", 8, 40, 33, 13));
  ScrollBar1 = ScaleBar(GroupBox1, "ScrollBar1", 48, 40);
  Label2 = FitCaption(
      Place(new TLabel(QStringLiteral("y scale"), GroupBox1), "Label2", 312, 40, 33, 13));
  ScrollBar2 = ScaleBar(GroupBox1, "ScrollBar2", 352, 40);
}

void TForm1::AnchorControls() {
  anchoring_ = new TAnchoring(this);
  anchoring_->Anchor(Image1, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
  for (QWidget* control : std::initializer_list<QWidget*>{Label3, SpinEdit1, btnGraph, btnCopy}) {
    anchoring_->Anchor(control, Qt::LeftEdge | Qt::BottomEdge);
  }
  anchoring_->Anchor(btnExit, Qt::RightEdge | Qt::BottomEdge);
  anchoring_->Anchor(GroupBox1, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
}

// Tab runs from the memory size field, which has the focus at start.
void TForm1::OrderTabs() {
  QWidget* const tabOrder[] = {SpinEdit1,      btnGraph, btnCopy, btnExit,    cbxSpike,
                               cbxGlobalScale, cbxInst,  cbxIPC,  ScrollBar1, ScrollBar2};
  for (std::size_t i = 1; i < std::size(tabOrder); ++i) {
    setTabOrder(tabOrder[i - 1], tabOrder[i]);
  }
  SpinEdit1->setFocus();
}

void TForm1::ConnectControls() {
  connect(btnGraph, &QPushButton::clicked, this, &TForm1::GraphClicked);
  connect(btnCopy, &QPushButton::clicked, this, Guarded<&TForm1::btnCopyClick>(this));
  connect(btnExit, &QPushButton::clicked, this, Guarded<&TForm1::btnExitClick>(this));
  // toggled, unlike clicked, also fires when the program changes the tick.
  connect(cbxSpike, &QCheckBox::toggled, this, Guarded<&TForm1::cbxSpikeClick>(this));
  connect(cbxGlobalScale, &QCheckBox::toggled, this, Guarded<&TForm1::cbxGlobalScaleClick>(this));
  connect(cbxInst, &QCheckBox::toggled, this, Guarded<&TForm1::cbxInstClick>(this));
  connect(cbxIPC, &QCheckBox::toggled, this, Guarded<&TForm1::cbxIPCClick>(this));
  connect(ScrollBar1, &QScrollBar::valueChanged, this, Guarded<&TForm1::ScrollBar1Change>(this));
  connect(ScrollBar2, &QScrollBar::valueChanged, this, Guarded<&TForm1::ScrollBar2Change>(this));
  connect(Label1, &TLabel::doubleClicked, this, Guarded<&TForm1::Label1DblClick>(this));
  connect(Label2, &TLabel::doubleClicked, this, Guarded<&TForm1::Label2DblClick>(this));
}

// The file actions live in the picture's context menu and on their keys, so that the window's
// controls stay as they are.
void TForm1::CreateActions() {
  actOpenResults = Action(this, "actOpenResults", QStringLiteral("Open results\u2026"),
                          QKeySequence(Qt::CTRL | Qt::Key_O));
  actSaveResults = Action(this, "actSaveResults", QStringLiteral("Save results\u2026"),
                          QKeySequence(Qt::CTRL | Qt::Key_S));
  actSavePicture = Action(this, "actSavePicture", QStringLiteral("Save picture\u2026"),
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  actExplore = Action(this, "actExplore", QStringLiteral("Explore the front end\u2026"),
                      QKeySequence(Qt::CTRL | Qt::Key_E));
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  PopupMenu1->addActions({actOpenResults, actSaveResults, actSavePicture});
  PopupMenu1->addSeparator();
  PopupMenu1->addAction(actExplore);
  connect(actOpenResults, &QAction::triggered, this, Guarded<&TForm1::actOpenResultsExecute>(this));
  connect(actSaveResults, &QAction::triggered, this, Guarded<&TForm1::actSaveResultsExecute>(this));
  connect(actSavePicture, &QAction::triggered, this, Guarded<&TForm1::actSavePictureExecute>(this));
  connect(actExplore, &QAction::triggered, this, Guarded<&TForm1::actExploreExecute>(this));
}

void TForm1::FormCreate() {
  // Widgets paint through the window's backing store, which is the double buffer; painting
  // straight onto the screen is the only way to lose it.
  setAttribute(Qt::WA_PaintOnScreen, false);
  DrawGraph();
}

void TForm1::FormResize() {
  DrawGraph();
}

// Events are dispatched after every pass, so the window stays usable during the run and a
// click on "Graph!" in between runs a whole nested run.
void TForm1::btnGraphClick() {
  if (explorer_ != nullptr && explorer_->RunGoing()) {
    throw TRefusal(
        "The explorer is measuring: press \"Graph!\" once its run has finished, so "
        "that the two do not disturb each other's timings.");
  }
  shownRun_.reset();
  const TKernelForm& form = ChooseKernelForm(AutoKernels);
  setWindowTitle(WindowCaption(form));
  // The core clock once, before the first pass; the counter's rate over the whole run.
  const TRunClock clock;
  try {
    MeasureRun(
        WindowResults, SpinEdit1->value(), DefaultPassesPerPattern, form,
        [this](const TPassReport&) {
          DrawGraph();
          QCoreApplication::processEvents();
        },
        measurePass_);
  } catch (...) {
    // A nested run may have completed in between; its rows are no longer all that is shown.
    shownRun_.reset();
    throw;
  }
  TRunResults run;
  static_cast<TResultStore&>(run) = WindowResults;
  const TMachineTopology thisMachine;
  run.context = MachineRunContext(thisMachine, thisMachine.CachesOf(CurrentProcessor()),
                                  std::nullopt, clock.Summary(), DefaultPassesPerPattern);
  shownRun_ = std::move(run);
  shownRunExplored_ = false;
}

void TForm1::btnCopyClick() {
  QGuiApplication::clipboard()->setImage(Image1->Canvas().Image());
}

// exit() rather than quit(): quit() would first ask the windows to close, which this one refuses.
// During a run the request waits for the run's end (GraphClicked): exit() ends every event loop
// at once, and would close the message box of a pass that fails after it unread.
// The explorer closes first, and may refuse: it asks before it stops a run of its own.
void TForm1::btnExitClick() {
  if (runsInProgress_ > 0) {
    exitRequested_ = true;
  } else if (explorer_ == nullptr || !explorer_->isVisible() || explorer_->close()) {
    QCoreApplication::exit(0);
  }
}

void TForm1::cbxSpikeClick() {
  DrawGraph();
}

void TForm1::cbxGlobalScaleClick() {
  // Disabling keeps the tick, so the lines come back with the box.
  cbxIPC->setEnabled(IpcLinesEnabled(cbxGlobalScale->isChecked(), cbxInst->isChecked()));
  DrawGraph();
}

void TForm1::cbxInstClick() {
  cbxGlobalScaleClick();
}

void TForm1::cbxIPCClick() {
  DrawGraph();
}

void TForm1::ScrollBar1Change() {
  XScale = ScaleFromPosition(ScrollBar1->value());
  DrawGraph();
}

void TForm1::ScrollBar2Change() {
  YScale = ScaleFromPosition(ScrollBar2->value());
  DrawGraph();
}

// A bar already at 0 does not change, so nothing is redrawn.
void TForm1::Label1DblClick() {
  ScrollBar1->setValue(0);
}

void TForm1::Label2DblClick() {
  ScrollBar2->setValue(0);
}

void TForm1::actOpenResultsExecute() {
  RefuseDuringRun("open the file");
  const QString path =
      fileDialogs_.openFileName(this, {QStringLiteral("Open results"), FolderPath({}),
                                       QStringLiteral("Results (*.json *.csv);;All files (*)")});
  if (!path.isEmpty()) OpenResultsFile(path);
}

void TForm1::actSaveResultsExecute() {
  RefuseDuringRun("save its results");
  if (!shownRun_) {
    throw TRefusal(
        "There are no results to save yet: press \"Graph!\" and let the run finish, or open a "
        "results file.");
  }
  const QString path = fileDialogs_.saveFileName(
      this, {QStringLiteral("Save results"),
             FolderPath(QStringLiteral("trellion-%1kb.json").arg(shownRun_->memSize / 1024)),
             QStringLiteral("Run reports (*.json);;CSV files (*.csv)")});
  if (path.isEmpty()) return;
  SaveRun(*shownRun_, path);
  folder_ = QFileInfo(path).absolutePath();
}

// The picture as it is, during a run too, as "Copy" takes it.
void TForm1::actSavePictureExecute() {
  if (Image1->Canvas().Image().isNull()) {
    throw TRefusal("The window is too small to show a picture: make it larger, then save.");
  }
  const QString path = fileDialogs_.saveFileName(
      this, {QStringLiteral("Save picture"),
             FolderPath(QStringLiteral("trellion-%1kb.png").arg(MemSize / 1024)),
             QStringLiteral("PNG images (*.png)")});
  if (path.isEmpty()) return;
  SavePicture(Image1->Canvas().Image(), path);
  folder_ = QFileInfo(path).absolutePath();
}

// The file's run takes the place of the store's, as a run would; until it is read and found fit,
// nothing changes. What only the explorer shows goes there.
void TForm1::OpenResultsFile(const QString& path) {
  RefuseDuringRun("open the file");
  const QString absolute = QFileInfo(path).absoluteFilePath();
  std::vector<TRunResults> runs = ReadRunsInput(absolute, std::cin);
  if (runs.size() > 1 || RunKindFor(runs.front().kind).drawnOnLogAxis) {
    Explorer()->AddRuns(std::move(runs), InputName(absolute));
    Explorer()->show();
    Explorer()->raise();
    folder_ = QFileInfo(absolute).absolutePath();
    return;
  }
  TRunResults run = WindowRun(std::move(runs.front()), absolute);
  WindowResults = static_cast<const TResultStore&>(run);
  SpinEdit1->setValue(run.memSize / 1024);
  setWindowTitle(OpenedRunCaption(run, QFileInfo(path).fileName()));
  shownRun_ = std::move(run);
  shownRunExplored_ = false;
  folder_ = QFileInfo(path).absolutePath();
  DrawGraph();
}

TExplorerWindow* TForm1::Explorer() {
  if (explorer_ == nullptr) {
    TExplorerSetup setup;
    setup.dialogs = fileDialogs_;
    setup.otherRunGoing = [this] { return runsInProgress_ > 0; };
    explorer_ = std::make_unique<TExplorerWindow>(std::move(setup));
  }
  return explorer_.get();
}

// The explorer shows the run on screen beside its own, once; a run it cannot take is said why.
void TForm1::actExploreExecute() {
  Explorer()->show();
  Explorer()->raise();
  Explorer()->activateWindow();
  if (shownRun_ && !std::exchange(shownRunExplored_, true)) {
    Explorer()->AddRuns(
        {*shownRun_}, "the main window's " + std::to_string(shownRun_->memSize / 1024) + " KB run");
  }
}

// A run dispatches events, so these come in between its passes; a file opened then would mix
// with the run's rows, and a save would catch the run half done.
void TForm1::RefuseDuringRun(const char* what) const {
  if (runsInProgress_ > 0) {
    throw TRefusal(std::string("A run is still going: ") + what + " once it has finished.");
  }
}

QString TForm1::FolderPath(const QString& fileName) const {
  return QDir(folder_.isEmpty() ? QDir::homePath() : folder_).filePath(fileName);
}

void TForm1::DrawGraph() {
  TViewSettings view;
  view.Width = Image1->width();
  view.Height = Image1->height();
  view.XScale = XScale;
  view.YScale = YScale;
  view.DeSpike = cbxSpike->isChecked();
  view.GlobalScale = cbxGlobalScale->isChecked();
  view.Instructions = cbxInst->isChecked();
  view.IpcTicked = cbxIPC->isChecked();
  view.IpcEnabled = cbxIPC->isEnabled();
  trellion::DrawGraph(Image1->Canvas(), view, WindowResults);
  Image1->Repaint();
  if (drawGraphObserver_) drawGraphObserver_();
}

void TForm1::SetPassFunction(TPassFunction measurePass) {
  measurePass_ = measurePass ? std::move(measurePass) : TPassFunction(MeasurePass);
}

void TForm1::SetDrawGraphObserver(std::function<void()> observer) {
  drawGraphObserver_ = std::move(observer);
}

void TForm1::SetFileDialogs(TFileDialogs dialogs) {
  fileDialogs_ = std::move(dialogs);
}

// The anchors have placed the controls by now: they watch the resize before this handler runs.
void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Guarded<&TForm1::FormResize>(this)();
}

// Closing asks the application to end, like "Exit"; the window stays until the loop ends.
void TForm1::closeEvent(QCloseEvent* event) {
  event->ignore();
  btnExitClick();
}

// A right click on the picture, or the Menu key on a control without a menu of its own (a button,
// a check box), opens the picture's menu; the spin field and the scale bars keep their own.
void TForm1::contextMenuEvent(QContextMenuEvent* event) {
  const bool fromMouse = event->reason() == QContextMenuEvent::Mouse;
  if (fromMouse && !Image1->geometry().contains(event->pos())) {
    event->ignore();
    return;
  }
  PopupMenu1->popup(fromMouse ? event->globalPos() : Image1->mapToGlobal(Image1->rect().center()));
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (!DraggedResultsFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

// The file is opened once the drop is over, so that a message about it does not hold up the
// program it was dragged from.
void TForm1::dropEvent(QDropEvent* event) {
  const QString path = DraggedResultsFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  QMetaObject::invokeMethod(
      this, [this, path] { RunGuarded([this, &path] { OpenResultsFile(path); }); },
      Qt::QueuedConnection);
}

// A run dispatches events after every pass, so "Exit" and a nested run can come in between. An
// exit asked for meanwhile is carried out once the outermost run is over and any failure of it
// has been shown and closed by the user.
void TForm1::GraphClicked() {
  ++runsInProgress_;
  Guarded<&TForm1::btnGraphClick>(this)();
  --runsInProgress_;
  if (runsInProgress_ == 0 && std::exchange(exitRequested_, false)) QCoreApplication::exit(0);
}

}  // namespace trellion
