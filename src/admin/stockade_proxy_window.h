#pragma once

#include "admin/admin_list_window.h"
#include "admin/proxy_users.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace stockade {

// The proxy users window `Stockade_Proxy`: the relationships of one library on the left, the
// edit panel on the right (source, target, rights, Save and Exit, and the help pages), and the
// popup menu "Add New", "Delete", "Select All", "Deselect All".
class StockadeProxyWindow : public AdminListWindow {
  Q_OBJECT

 public:
  // The logic outlives the window.
  StockadeProxyWindow(Session& session, ProxyUsers& logic, QWidget* parent);

  // Loads the window on the current library and shows it modally until it is closed.
  void Open();

  ProxyUsers& Logic() { return m_logic; }

 protected:
  int SideWidth() const override;
  bool PopupOverEmptyList() const override { return true; }
  void BeforePopup() override { m_logic.PopupOpening(); }
  // PgUp and PgDn page the help, Ins adds and Del deletes; only with no Shift, Ctrl or Alt held.
  bool ListKeyDown(int key, Qt::KeyboardModifiers held) override;
  void ShowControls() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildEditFrame();
  QWidget* BuildRightsFrame();
  QWidget* BuildButtonsFrame();
  QWidget* BuildInfoFrame();
  // The object names of a source or target frame's widgets, and its caption.
  struct NameFrameNames {
    const char* Frame;
    const char* Label;
    const char* Caption;
    const char* Option;
    const char* Text;
  };
  QWidget* BuildNameFrame(const NameFrameNames& names, QButtonGroup*& group, QLineEdit*& box);
  void ShowPanel();
  void Save();

  ProxyUsers& m_logic;
  QWidget* m_edit = nullptr;
  QWidget* m_source_frame = nullptr;
  QWidget* m_target_frame = nullptr;
  QButtonGroup* m_source_kind = nullptr;
  QButtonGroup* m_target_kind = nullptr;
  QLineEdit* m_source = nullptr;
  QLineEdit* m_target = nullptr;
  QComboBox* m_rights = nullptr;
  QPushButton* m_save = nullptr;
  QGroupBox* m_info = nullptr;
  QLabel* m_info_text = nullptr;
  QAction* m_add = nullptr;
  QAction* m_delete = nullptr;
  bool m_syncing = false;  // the widgets are being set from the logic
};

}  // namespace stockade
