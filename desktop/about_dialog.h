// The desktop application's About dialog: name, what it is, version and
// licence, closed with Close or Escape.
#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;

namespace tolvik {

// The version the build carries.
QString ApplicationVersion();

class DesktopAboutDialog : public QDialog {
 public:
  explicit DesktopAboutDialog(QWidget* parent = nullptr);
  void SetLanguage(bool english);

 private:
  QLabel* line_ = nullptr;
  QLabel* version_ = nullptr;
  QLabel* licence_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
};

// Shows it modally in the current language.
void ShowAbout(QWidget* parent);

}  // namespace tolvik
