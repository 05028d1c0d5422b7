#pragma once

#include <QSpinBox>

namespace trellion {

// Reads the text of a spin field with the range minimum..maximum: a whole number outside the
// range reads as the nearer bound, and anything that is not a whole number as the minimum.
int ReadSpinValue(const QString& text, int minimum, int maximum);

// A spin field that takes any typed or pasted text and, when the focus leaves, reads it with
// ReadSpinValue: a number outside its range becomes the nearer bound, and text that is not a
// whole number becomes the minimum. No keystroke is refused, since dropping a character would
// turn the text into a number the user did not mean ("1.5" into 15).
class TSpinEdit : public QSpinBox {
  Q_OBJECT

 public:
  explicit TSpinEdit(QWidget* parent = nullptr);

 protected:
  QValidator::State validate(QString& input, int& position) const override;
  void fixup(QString& input) const override;
  int valueFromText(const QString& text) const override;
  void focusInEvent(QFocusEvent* event) override;
  // A key that one of the window's actions takes goes to the action, not to the field's own
  // editing keys (on X11, Ctrl+E moves to the end of the line).
  bool event(QEvent* event) override;

 private:
  bool focusedBefore_ = false;
};

}  // namespace trellion
