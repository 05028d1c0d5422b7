#pragma once

#include <QSpinBox>

namespace trellion {

// Reads the text of a spin field with the range minimum..maximum: a whole number outside the
// range reads as the nearer bound, and anything that is not a whole number as the minimum.
int ReadSpinValue(const QString& text, int minimum, int maximum);

// A spin field that lets a number outside its range be typed and, when the focus leaves,
// replaces it by the nearer bound; text that is not a whole number becomes the minimum.
// Keystrokes that could never make a whole number are refused.
class TSpinEdit : public QSpinBox {
  Q_OBJECT

 public:
  explicit TSpinEdit(QWidget* parent = nullptr);

 protected:
  QValidator::State validate(QString& input, int& position) const override;
  void fixup(QString& input) const override;
  int valueFromText(const QString& text) const override;
};

}  // namespace trellion
