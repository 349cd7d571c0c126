#include "records/login_dialog_records.h"

#include "records/record_store.h"

namespace tolvik {
namespace {

class RecordFileLogins final : public LoginRecords {
 public:
  bool SaveLogin(const ServerRecord& record) override { return tolvik::SaveLogin(record) != 0; }
  std::vector<RecordRow> ListRecords() override {
    std::vector<RecordRow> rows;
    for (const RecordListEntry& entry : tolvik::ListRecords()) {
      // A record that lacks its port or note ends the list after what it has.
      rows.push_back(RecordRow{entry.server, entry.port, entry.note});
    }
    return rows;
  }
  bool SelectRecord(int row) override { return tolvik::SelectRecord(row) != 0; }
  bool DeleteRecord(int row) override { return tolvik::DeleteRecord(row) != 0; }
};

}  // namespace

LoginRecords& LoginDialogRecordStore() {
  static RecordFileLogins store;
  return store;
}

}  // namespace tolvik
