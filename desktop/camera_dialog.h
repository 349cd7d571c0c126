// The dialog that adds a camera or edits a saved one: the kind (device
// server, RTSP camera, ONVIF camera), the fields the kind uses, user,
// password and note. A field that cannot be right says why beside itself and
// keeps OK disabled. "Test" makes one attempt to play the camera with the
// fields as they stand and says what happened; the attempt runs on a test
// hub's threads, never on the window thread.
//
// The dialog only edits: Login() gives the edited login, and the caller
// saves it (records/record_store.h SaveLogin). Lives on the window thread.
#pragma once

#include <QDialog>
#include <memory>
#include <optional>

#include "desktop/camera_dialog_fields.h"
#include "desktop/camera_dialog_probe.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace tolvik {

class CameraDialog : public QDialog {
 public:
  enum class Mode { kAdd, kEdit };

  // testHub: where Test plays (MakeCameraTestHub); it must outlive the dialog.
  // login: the login to edit (kEdit), or the fields a new one starts with.
  CameraDialog(StreamHub& testHub, Mode mode, const ServerRecord& login = {},
               QWidget* parent = nullptr);
  ~CameraDialog() override;

  // The login as edited (meaningful once accepted).
  ServerRecord Login() const;
  CameraFields Fields() const;
  bool FieldsValid() const { return !CheckFields(Fields()).Any(); }

  // Every text in English or in Chinese.
  void SetLanguage(bool english);

  // Starts a test as the Test button does (nothing when the fields are wrong).
  void StartTest();
  bool TestRunning() const { return testStream_ != nullptr; }
  // What the last test found; empty before one ended.
  std::optional<CameraTestOutcome> TestOutcome() const { return outcome_; }

 private:
  void Build();
  void ShowFieldsForKind();
  void OnKindChosen();
  void OnEdited();
  void Validate();
  // The sub-stream field's offer (its placeholder and the Use button) for
  // the address as it stands.
  void OfferSubAddress();
  void OnTestStatus(const StreamStatus& status);
  void EndTest();
  void ShowTestResult();

  StreamHub& testHub_;
  const Mode mode_;
  const ServerRecord base_;
  bool english_ = true;
  CameraKind shownKind_ = CameraKind::kDevice;

  QFormLayout* form_ = nullptr;
  QComboBox* kind_ = nullptr;
  QLineEdit* address_ = nullptr;
  QLineEdit* subAddress_ = nullptr;
  QPushButton* subUse_ = nullptr;
  QCheckBox* udp_ = nullptr;
  QLineEdit* host_ = nullptr;
  QLineEdit* port_ = nullptr;
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLineEdit* note_ = nullptr;
  QLabel* kindLabel_ = nullptr;
  QLabel* addressLabel_ = nullptr;
  QLabel* subAddressLabel_ = nullptr;
  QLabel* hostLabel_ = nullptr;
  QLabel* portLabel_ = nullptr;
  QLabel* userLabel_ = nullptr;
  QLabel* passwordLabel_ = nullptr;
  QLabel* noteLabel_ = nullptr;
  QLabel* addressError_ = nullptr;
  QLabel* subAddressError_ = nullptr;
  QLabel* hostError_ = nullptr;
  QLabel* portError_ = nullptr;
  QPushButton* test_ = nullptr;
  QLabel* testResult_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
  QTimer* testTimeout_ = nullptr;

  // A field's error shows once the field was typed in (or came filled).
  bool addressTouched_ = false;
  bool hostTouched_ = false;
  bool portTouched_ = false;
  CameraFieldErrors errors_;

  std::shared_ptr<StreamSupervisor> testStream_;
  int testListener_ = 0;
  int testNumber_ = 0;  // window thread only
  bool testDevice_ = true;
  std::optional<CameraTestOutcome> outcome_;
};

// Runs the dialog modally; the edited login on OK.
std::optional<ServerRecord> AddCamera(StreamHub& testHub, QWidget* parent, bool english);
std::optional<ServerRecord> EditCamera(StreamHub& testHub, const ServerRecord& login,
                                       QWidget* parent, bool english);

}  // namespace tolvik
