#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "measure/patterns.h"
#include "ui/application.h"
#include "ui/image.h"
#include "ui/main_window.h"

namespace trellion {

TApplication& Application();

// A shown main window over a fresh result store and zoom. Redraws are counted, and the messages
// of exceptions that leave handlers are collected instead of shown in message boxes.
class FormTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The control of the form with this object name; throws when there is none of that kind.
  template <typename TControl = QWidget>
  TControl* Control(const char* name) const {
    auto* control = form_->findChild<TControl*>(QLatin1String(name));
    if (control == nullptr) throw std::runtime_error(std::string("no control named ") + name);
    return control;
  }

  const QImage& Picture() const { return form_->Image1->Canvas().Image(); }

  // Runs the application's event loop, as the program does, and returns its exit code. Should
  // nothing end the loop, it ends after a minute with 2, a code the tests reject.
  static int RunEventLoop();

  std::unique_ptr<TForm1> form_;
  int draws_ = 0;
  std::vector<QString> messages_;
};

// Fills the store as a finished run at `memoryKB` would: every series a rising ramp, each with
// its own slope.
void FillResults(int memoryKB);

// How many pixels of `image` have the colour $00BBGGRR.
int CountPixels(const QImage& image, TColor color);

}  // namespace trellion
