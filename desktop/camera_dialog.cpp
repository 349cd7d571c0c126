#include "desktop/camera_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "desktop/dialog_style.h"
#include "platform/qt/qt_text.h"
#include "shell/status_texts.h"

namespace tolvik {
namespace {

// A test that has not ended by then is taken as unreachable (the supervisor
// itself gives up on a connection without pictures after 15 s).
constexpr int kTestTimeoutMs = 20000;

// Long enough for a full RTSP address with credentials and a path.
const char* const kWideAddress = "rtsp://administrator:password@192.168.100.200:554/Streaming/Channels/101";

QLineEdit* MakeEdit(const char* name, int maxLength) {
  auto* edit = new QLineEdit;
  edit->setObjectName(name);
  edit->setMaxLength(maxLength);
  return edit;
}

QLabel* MakeErrorLabel(const char* name) {
  auto* label = new QLabel;
  label->setObjectName(name);
  label->setProperty("role", "error");
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  return label;
}

// The field and its error beside it, as one row of the form.
QWidget* WithError(QWidget* field, QLabel* error) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(field);
  layout->addWidget(error);
  layout->addStretch(1);
  return row;
}

}  // namespace

CameraDialog::CameraDialog(StreamHub& testHub, Mode mode, const ServerRecord& login,
                           QWidget* parent)
    : QDialog(parent), testHub_(testHub), mode_(mode), base_(login) {
  setObjectName("cameraDialog");
  setStyleSheet(kDialogRoleStyle);
  Build();
  const CameraFields fields = FieldsOf(login);
  kind_->setCurrentIndex(static_cast<int>(fields.kind));
  shownKind_ = fields.kind;
  address_->setText(ToQString(fields.address));
  subAddress_->setText(ToQString(fields.subAddress));
  udp_->setChecked(fields.udp);
  host_->setText(ToQString(fields.host));
  port_->setText(ToQString(fields.port.empty() ? DefaultPort(fields.kind) : fields.port));
  user_->setText(ToQString(fields.user));
  password_->setText(ToQString(fields.password));
  note_->setText(ToQString(fields.note));
  // A saved login's fields are checked at once; a new one's as they are typed.
  addressTouched_ = !address_->text().isEmpty();
  hostTouched_ = !host_->text().isEmpty();
  portTouched_ = hostTouched_;
  ShowFieldsForKind();
  SetLanguage(IsEnglish());
  Validate();

  connect(kind_, &QComboBox::currentIndexChanged, this, [this] { OnKindChosen(); });
  connect(address_, &QLineEdit::textEdited, this, [this] {
    addressTouched_ = true;
    OnEdited();
  });
  connect(subAddress_, &QLineEdit::textEdited, this, [this] { OnEdited(); });
  connect(subUse_, &QPushButton::clicked, this, [this] {
    subAddress_->setText(ToQString(OfferedSubAddress(Fields())));
    OnEdited();
  });
  connect(host_, &QLineEdit::textEdited, this, [this] {
    hostTouched_ = true;
    OnEdited();
  });
  connect(port_, &QLineEdit::textEdited, this, [this] {
    portTouched_ = true;
    OnEdited();
  });
  for (QLineEdit* edit : {user_, password_, note_}) {
    connect(edit, &QLineEdit::textEdited, this, [this] { OnEdited(); });
  }
  connect(udp_, &QCheckBox::toggled, this, [this] { OnEdited(); });
  connect(test_, &QPushButton::clicked, this, [this] { StartTest(); });
  connect(testTimeout_, &QTimer::timeout, this, [this] {
    if (!TestRunning()) return;
    outcome_ = CameraTestOutcome::kUnreachable;
    EndTest();
    ShowTestResult();
  });
  connect(buttons_, &QDialogButtonBox::accepted, this, [this] {
    if (FieldsValid()) accept();
  });
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

CameraDialog::~CameraDialog() { EndTest(); }

void CameraDialog::Build() {
  auto* root = new QVBoxLayout(this);
  // The dialog is as large as its content, whatever the kind shows.
  root->setSizeConstraint(QLayout::SetFixedSize);

  form_ = new QFormLayout;
  form_->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  form_->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  root->addLayout(form_);

  kind_ = new QComboBox;
  kind_->setObjectName("kind");
  kind_->addItems({QString(), QString(), QString()});

  address_ = MakeEdit("address", static_cast<int>(kStreamAddressFieldMax));
  address_->setMinimumWidth(address_->fontMetrics().horizontalAdvance(kWideAddress) + 16);
  subAddress_ = MakeEdit("subAddress", static_cast<int>(kStreamAddressFieldMax));
  subAddress_->setMinimumWidth(address_->minimumWidth());
  subUse_ = new QPushButton;
  subUse_->setObjectName("subUse");
  subUse_->setAutoDefault(false);
  udp_ = new QCheckBox;
  udp_->setObjectName("udp");
  host_ = MakeEdit("host", static_cast<int>(kServerFieldMax));
  host_->setMinimumWidth(host_->fontMetrics().horizontalAdvance("camera-entrance.example.org") + 16);
  port_ = MakeEdit("port", 5);
  port_->setFixedWidth(port_->fontMetrics().horizontalAdvance("655350") + 16);
  user_ = MakeEdit("user", static_cast<int>(kServerFieldMax));
  password_ = MakeEdit("password", static_cast<int>(kServerFieldMax));
  password_->setEchoMode(QLineEdit::Password);
  note_ = MakeEdit("note", static_cast<int>(kServerFieldMax));
  for (QLineEdit* edit : {user_, password_, note_}) edit->setMinimumWidth(host_->minimumWidth());

  addressError_ = MakeErrorLabel("addressError");
  subAddressError_ = MakeErrorLabel("subAddressError");
  hostError_ = MakeErrorLabel("hostError");
  portError_ = MakeErrorLabel("portError");

  kindLabel_ = new QLabel;
  addressLabel_ = new QLabel;
  subAddressLabel_ = new QLabel;
  hostLabel_ = new QLabel;
  portLabel_ = new QLabel;
  userLabel_ = new QLabel;
  passwordLabel_ = new QLabel;
  noteLabel_ = new QLabel;
  form_->addRow(kindLabel_, kind_);
  form_->addRow(addressLabel_, WithError(address_, addressError_));
  QWidget* subRow = WithError(subAddress_, subAddressError_);
  static_cast<QHBoxLayout*>(subRow->layout())->insertWidget(1, subUse_);
  form_->addRow(subAddressLabel_, subRow);
  form_->addRow(QString(), udp_);
  form_->addRow(hostLabel_, WithError(host_, hostError_));
  form_->addRow(portLabel_, WithError(port_, portError_));
  form_->addRow(userLabel_, user_);
  form_->addRow(passwordLabel_, password_);
  form_->addRow(noteLabel_, note_);
  kindLabel_->setBuddy(kind_);
  addressLabel_->setBuddy(address_);
  subAddressLabel_->setBuddy(subAddress_);
  hostLabel_->setBuddy(host_);
  portLabel_->setBuddy(port_);
  userLabel_->setBuddy(user_);
  passwordLabel_->setBuddy(password_);
  noteLabel_->setBuddy(note_);

  auto* testRow = new QHBoxLayout;
  test_ = new QPushButton;
  test_->setObjectName("test");
  test_->setAutoDefault(false);
  testResult_ = new QLabel;
  testResult_->setObjectName("testResult");
  testResult_->setWordWrap(false);
  testRow->addWidget(test_);
  testRow->addWidget(testResult_, 1);
  root->addSpacing(6);
  root->addLayout(testRow);

  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons_->setObjectName("buttons");
  buttons_->button(QDialogButtonBox::Ok)->setObjectName("ok");
  buttons_->button(QDialogButtonBox::Cancel)->setObjectName("cancel");
  root->addSpacing(6);
  root->addWidget(buttons_);

  testTimeout_ = new QTimer(this);
  testTimeout_->setSingleShot(true);
  testTimeout_->setInterval(kTestTimeoutMs);
}

void CameraDialog::SetLanguage(bool english) {
  english_ = english;
  const bool add = mode_ == Mode::kAdd;
  setWindowTitle(Pick(add ? texts::kAddCameraTitle : texts::kEditCameraTitle, english));
  kind_->setItemText(0, Pick(texts::kKindDevice, english));
  kind_->setItemText(1, Pick(texts::kKindRtsp, english));
  kind_->setItemText(2, Pick(texts::kKindOnvif, english));
  kindLabel_->setText(Pick(texts::kKind, english));
  addressLabel_->setText(Pick(texts::kAddress, english));
  address_->setPlaceholderText(Pick(texts::kAddressHint, english));
  subAddressLabel_->setText(Pick(texts::kSubAddress, english));
  subUse_->setText(Pick(texts::kSubAddressUse, english));
  subUse_->setToolTip(Pick(texts::kSubAddressUseTip, english));
  OfferSubAddress();
  udp_->setText(Pick(texts::kUdp, english));
  hostLabel_->setText(Pick(texts::kHost, english));
  portLabel_->setText(Pick(texts::kPort, english));
  userLabel_->setText(Pick(texts::kUser, english));
  passwordLabel_->setText(Pick(texts::kPassword, english));
  noteLabel_->setText(Pick(texts::kNote, english));
  note_->setPlaceholderText(Pick(texts::kNoteHint, english));
  test_->setText(Pick(texts::kTest, english));
  test_->setToolTip(Pick(texts::kTestTip, english));
  buttons_->button(QDialogButtonBox::Ok)->setText(Pick(texts::kOk, english));
  buttons_->button(QDialogButtonBox::Cancel)->setText(Pick(texts::kCancel, english));
  // Each error beside its field keeps room for its longest text, so the
  // dialog does not change width as errors come and go.
  const auto reserve = [english](QLabel* label, std::initializer_list<const DialogText*> all) {
    int width = 0;
    for (const DialogText* text : all) {
      width = std::max(width, label->fontMetrics().horizontalAdvance(Pick(*text, english)));
    }
    label->setMinimumWidth(width + 4);
  };
  reserve(addressError_, {&texts::kAddressInvalid});
  reserve(subAddressError_, {&texts::kAddressInvalid});
  reserve(hostError_, {&texts::kHostEmpty, &texts::kHostInvalid});
  reserve(portError_, {&texts::kPortInvalid});
  Validate();
  ShowTestResult();
}

void CameraDialog::ShowFieldsForKind() {
  const bool rtsp = shownKind_ == CameraKind::kRtsp;
  form_->setRowVisible(1, rtsp);  // address
  form_->setRowVisible(2, rtsp);  // sub-stream address
  form_->setRowVisible(3, rtsp);  // over UDP
  form_->setRowVisible(4, !rtsp);
  form_->setRowVisible(5, !rtsp);
}

void CameraDialog::OnKindChosen() {
  const CameraKind kind = static_cast<CameraKind>(kind_->currentIndex());
  // A port still at the old kind's default follows the new kind.
  if (port_->text().isEmpty() || port_->text() == ToQString(DefaultPort(shownKind_))) {
    port_->setText(ToQString(DefaultPort(kind)));
  }
  // An address typed as a host moves to the address field, and back.
  if (kind == CameraKind::kRtsp && address_->text().isEmpty() &&
      host_->text().startsWith("rtsp")) {
    address_->setText(host_->text());
    host_->clear();
  }
  shownKind_ = kind;
  ShowFieldsForKind();
  OnEdited();
}

void CameraDialog::OnEdited() {
  // What a test found no longer speaks for the fields.
  EndTest();
  outcome_.reset();
  OfferSubAddress();
  Validate();
  ShowTestResult();
}

CameraFields CameraDialog::Fields() const {
  CameraFields fields;
  fields.kind = static_cast<CameraKind>(kind_->currentIndex());
  fields.address = FromQString(address_->text());
  fields.subAddress = FromQString(subAddress_->text());
  fields.udp = udp_->isChecked();
  fields.host = FromQString(host_->text());
  fields.port = FromQString(port_->text());
  fields.user = FromQString(user_->text());
  fields.password = FromQString(password_->text());
  fields.note = FromQString(note_->text());
  return fields;
}

ServerRecord CameraDialog::Login() const { return LoginOf(Fields(), base_); }

void CameraDialog::Validate() {
  errors_ = CheckFields(Fields());
  const auto show = [this](QLabel* label, const DialogText* error, bool touched) {
    label->setText(error && touched ? Pick(*error, english_) : QString());
  };
  show(addressError_, errors_.address, addressTouched_);
  show(subAddressError_, errors_.subAddress, true);
  show(hostError_, errors_.host, hostTouched_);
  show(portError_, errors_.port, portTouched_);
  buttons_->button(QDialogButtonBox::Ok)->setEnabled(!errors_.Any());
  test_->setEnabled(!errors_.Any() && !TestRunning());
}

void CameraDialog::OfferSubAddress() {
  const QString offer = ToQString(OfferedSubAddress(Fields()));
  // The address's usual sub-stream shows in the empty field; the button
  // takes it (an empty field saves no sub-stream).
  subAddress_->setPlaceholderText(offer.isEmpty() ? Pick(texts::kSubAddressHint, english_) : offer);
  subUse_->setVisible(!offer.isEmpty() && subAddress_->text().isEmpty());
}

void CameraDialog::StartTest() {
  if (!FieldsValid()) return;
  EndTest();
  outcome_.reset();
  const ServerRecord login = Login();
  testDevice_ = login.IsDevice();
  testStream_ = testHub_.Acquire(StreamKey{login, 0, LoginStream::kLiveView});
  // The listener runs on the stream's thread: it only posts to this dialog.
  // EndTest removes it before the dialog goes, and Qt drops what was posted.
  // What an earlier test posted and is still queued speaks of that test.
  const int test = ++testNumber_;
  testListener_ = testStream_->AddListener([this, test](const StreamStatus& status) {
    QMetaObject::invokeMethod(
        this,
        [this, test, status] {
          if (test == testNumber_) OnTestStatus(status);
        },
        Qt::QueuedConnection);
  });
  testTimeout_->start();
  Validate();
  ShowTestResult();
  OnTestStatus(testStream_->Status());
}

void CameraDialog::OnTestStatus(const StreamStatus& status) {
  if (!TestRunning()) return;
  const std::optional<CameraTestOutcome> outcome = TestOutcomeOf(status, testDevice_);
  if (!outcome) return;
  outcome_ = outcome;
  EndTest();
  ShowTestResult();
}

void CameraDialog::EndTest() {
  testTimeout_->stop();
  if (!testStream_) return;
  testStream_->RemoveListener(testListener_);
  testListener_ = 0;
  // The test hub stops the stream on its own thread once it is let go.
  testStream_.reset();
  Validate();
}

void CameraDialog::ShowTestResult() {
  QString text;
  QString role;
  if (TestRunning()) {
    text = Pick(texts::kTesting, english_);
  } else if (outcome_) {
    text = Pick(TestOutcomeText(*outcome_), english_);
    role = *outcome_ == CameraTestOutcome::kPlaying ? "good" : "error";
  }
  testResult_->setText(text);
  testResult_->setProperty("role", role);
  RestyleWidget(testResult_);
}

std::optional<ServerRecord> AddCamera(StreamHub& testHub, QWidget* parent, bool english) {
  CameraDialog dialog(testHub, CameraDialog::Mode::kAdd, {}, parent);
  dialog.SetLanguage(english);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Login();
}

std::optional<ServerRecord> EditCamera(StreamHub& testHub, const ServerRecord& login,
                                       QWidget* parent, bool english) {
  CameraDialog dialog(testHub, CameraDialog::Mode::kEdit, login, parent);
  dialog.SetLanguage(english);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Login();
}

}  // namespace tolvik
