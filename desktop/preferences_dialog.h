// The preferences dialog: language, connecting to the last camera at start,
// and the snapshot folder. It edits a Preferences value; the caller stores it
// (WritePreferences) and switches the application's language. Choosing a
// language shows the dialog itself in it at once.
#pragma once

#include <QDialog>
#include <optional>

#include "desktop/preferences_dialog_settings.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tolvik {

class PreferencesDialog : public QDialog {
 public:
  explicit PreferencesDialog(const Preferences& preferences, QWidget* parent = nullptr);

  Preferences Edited() const;
  void SetLanguage(bool english);

 private:
  void Build();
  void Browse();

  bool english_ = true;
  QComboBox* language_ = nullptr;
  QCheckBox* connectAtStart_ = nullptr;
  QCheckBox* showDamaged_ = nullptr;
  QLabel* picturesLabel_ = nullptr;
  QLineEdit* folder_ = nullptr;
  QPushButton* browse_ = nullptr;
  QLabel* languageLabel_ = nullptr;
  QLabel* startLabel_ = nullptr;
  QLabel* folderLabel_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
};

// Shows the dialog over the stored settings and, on OK, stores what was
// chosen and switches the language tables. The chosen preferences on OK.
std::optional<Preferences> EditPreferences(SettingsStore& store, QWidget* parent);

}  // namespace tolvik
