// The main window's menu bar: File, Setup (with Initial Setup) and Help, and what each item runs.

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "admin/admin_windows.h"
#include "app/stockade_app.h"
#include "app/stockade_rights_window.h"
#include "app/stockade_window.h"
#include "install/library_install_commands.h"
#include "install/library_removal.h"
#include "install/library_upgrade.h"
#include "session/command_guard.h"
#include "session/session.h"
#include "tools/add_all_documents.h"
#include "tools/add_file_parts.h"
#include "tools/add_query_documents.h"
#include "tools/cleanup_command.h"
#include "tools/duplicate_security.h"
#include "tools/duplicate_walls.h"
#include "tools/hr_link_import.h"
#include "tools/security_repair.h"
#include "tools/wall_conversion.h"

namespace stockade {

// Builds the menu bar and ties its items to the code they run. AddCommand makes the item through
// AddItem and connects its click to RunCommand, which runs the command under RunGuarded. The
// command is mostly a small function from AppCommand, AdminCommand or SessionCommand that looks up
// its target at the click, not when the menu is built. The menus can therefore be made before
// Attach, and until the target exists such an item does nothing. BuildMenus starts it all and also
// makes the library popups, which are not part of the bar.
std::function<void()> StockadeWindow::AppCommand(void (StockadeApp::*command)()) {
  return [this, command] {
    if (m_app != nullptr) (m_app->*command)();
  };
}

std::function<void()> StockadeWindow::AdminCommand(void (AdminWindows::*command)()) {
  return [this, command] {
    // A unique_ptr has no ->* operator, so the member pointer is applied to the raw pointer.
    if (m_admin != nullptr) (m_admin.get()->*command)();
  };
}

// Command is deduced from the member pointer, so a caller names only the method. The class needs a
// constructor that takes the session.
template <typename Command>
std::function<void()> StockadeWindow::SessionCommand(void (Command::*click)()) {
  return [this, click] {
    // The command object is a temporary that lives until the click method returns. Nothing it
    // holds carries over to the next click, and nothing that outlasts the call may refer to it.
    if (m_session != nullptr) (Command(*m_session).*click)();
  };
}

QAction* StockadeWindow::AddItem(QMenu* menu, const char* name, const char* caption,
                                 const QKeySequence& shortcut) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(name);
  // The default key sequence is empty, so an item without a shortcut skips this block.
  if (!shortcut.isEmpty()) {
    action->setShortcut(shortcut);
    // The key works whichever control of the window has the focus. Two enabled items with the same
    // key would make it ambiguous and Qt would trigger neither, so each shortcut must be used
    // once.
    action->setShortcutContext(Qt::WindowShortcut);
  }
  // The name is the key in m_items and must be unique: a second item with the same name would take
  // the first one's place in the map.
  m_items[name] = action;
  return action;
}

QAction* StockadeWindow::AddCommand(QMenu* menu, const char* name, const char* caption,
                                    std::function<void()> command, const QKeySequence& shortcut) {
  QAction* action = AddItem(menu, name, caption, shortcut);
  connect(action, &QAction::triggered, this,
          [this, item = std::string(name), command = std::move(command)] {
            RunCommand(item, command);
          });
  return action;
}

void StockadeWindow::RunCommand(const std::string& name, const std::function<void()>& command) {
  // The name of the error record is built from the item's name, not from the method that runs:
  // MNStockadeExit is recorded as MNStockadeExit_Click although it calls Button_Exit_Click. The
  // library switch items come through here as well.
  RunGuarded(m_session, name + "_Click", ErrorBox::Shown, command);
}

void StockadeWindow::BuildMenus() {
  // The menus appear in the bar in the order of these calls.
  BuildFileMenu();
  BuildSetupMenu();
  BuildHelpMenu();
  BuildLibraryMenus();
}

void StockadeWindow::BuildFileMenu() {
  QMenu* file = menuBar()->addMenu("&File");
  file->setObjectName("MNMenuMain");
  AddCommand(file, "MNStockadeViewLog", "&View Log",
             AppCommand(&StockadeApp::MNStockadeViewLog_Click), Qt::Key_F2);
  AddCommand(file, "MNStockadePurgeLog", "&Purge Log",
             AppCommand(&StockadeApp::MNStockadePurgeLog_Click), Qt::SHIFT | Qt::Key_Delete);
  // The separators get object names but, unlike the items, no entry in m_items.
  file->addSeparator()->setObjectName("MNFilelLine01");
  AddCommand(file, "MNFileSaveConfig", "Save Configuration",
             AppCommand(&StockadeApp::MNFileSaveConfig_Click));
  AddCommand(file, "MNFileRestoreConfig", "Restore Configuration",
             AppCommand(&StockadeApp::MNFileRestoreConfig_Click));
  file->addSeparator()->setObjectName("MNFileLine02");
  AddCommand(file, "MNStockadeExit", "E&xit", AppCommand(&StockadeApp::Button_Exit_Click),
             Qt::CTRL | Qt::Key_X);
}

void StockadeWindow::BuildSetupMenu() {
  QMenu* setup = menuBar()->addMenu("&Setup");
  setup->setObjectName("MNSetupMain");
  // Each step appends to the same menu, so the order of the calls is the order of the items on
  // screen.
  BuildInitialSetupMenu(setup);
  AddMaintenanceItems(setup);
  AddSecurityItems(setup);
  AddQueueItems(setup);
}

void StockadeWindow::BuildInitialSetupMenu(QMenu* setup) {
  QMenu* initial = setup->addMenu("Initial &Setup");
  initial->setObjectName("MNStockadeSetupMain");
  // A submenu is not made by AddItem, so its action is entered by hand. Through it the whole
  // submenu can be reached by name like a single item.
  m_items["MNStockadeSetupMain"] = initial->menuAction();
  AddCommand(initial, "MNStockadeSetup", "&Setup a Library",
             SessionCommand(&LibraryInstallCommands::MNStockadeSetup_Click));
  AddCommand(initial, "MNStockadeReInstallTriggers", "&Re-Install Triggers",
             SessionCommand(&LibraryInstallCommands::MNStockadeReInstallTriggers_Click));
  AddCommand(initial, "MNStockadeUpgrade", "&Upgrade a library",
             SessionCommand(&LibraryUpgrade::MNStockadeUpgrade_Click));
  // The access key is E because R already belongs to the re-install item in this submenu.
  AddCommand(initial, "MNStockadeRemove", "R&emove a Library",
             SessionCommand(&LibraryRemoval::MNStockadeRemove_Click));
  AddCommand(initial, "MNSetupBuildPS_Link", "Build PS_LINK table",
             SessionCommand(&HrLinkImport::MNSetupBuildPS_Link_Click));
}

// Administration, and the removal of duplicates and repair of security.
void StockadeWindow::AddMaintenanceItems(QMenu* setup) {
  setup->addSeparator()->setObjectName("MNStockadeLine02");
  // This item goes through StockadeApp, whereas the other administration windows in this menu are
  // opened on AdminWindows directly.
  AddCommand(setup, "MNStockadeAdmin", "&Administration",
             AppCommand(&StockadeApp::MNStockadeAdmin_Click), Qt::Key_F8);
  setup->addSeparator()->setObjectName("MNStockadeLine08");
  AddCommand(setup, "MNStockadeRemoveDupWalls", "Remove Duplicate Walls",
             SessionCommand(&DuplicateWallRemoval::MNStockadeRemoveDupWalls_Click));
  AddCommand(setup, "MNStockadeRemoveDupSecurity", "Remove Duplicate Security",
             SessionCommand(&DuplicateSecurityRemoval::MNStockadeRemoveDupSecurity_Click));
  AddCommand(setup, "MNStockadeFix", "Fix Security issues",
             SessionCommand(&SecurityRepair::MNStockadeFix_Click));
}

// Proxy users, the override column, security clearances and the conversion of walls.
void StockadeWindow::AddSecurityItems(QMenu* setup) {
  setup->addSeparator()->setObjectName("MNStockadeLine09");
  AddCommand(setup, "MNStockadeProxy", "Set Proxy &Users",
             AdminCommand(&AdminWindows::MNStockadeProxy_Click), Qt::Key_F11);
  // ShowStockadeRights is a free function that also takes the window, so none of the command
  // helpers fits and the check for a session is made here. AddCommand still puts the call under
  // RunCommand.
  AddCommand(setup, "MNStockadeOverride", "Set Override Column", [this] {
    if (m_session != nullptr) ShowStockadeRights(*m_session, this);
  });
  AddCommand(setup, "MNStockadeClearance", "Set Security Clearances",
             AdminCommand(&AdminWindows::MNStockadeClearance_Click));
  QAction* convert = AddCommand(setup, "MNStockadeConvertVeldrun", "Convert Security_Values",
                                SessionCommand(&WallConversion::MNStockadeConvertVeldrun_Click));
  // The item starts hidden but is fully connected and stands in m_items, so making it visible is
  // enough to offer it.
  convert->setVisible(false);
}

// Filling the queue, showing what it holds, and cleaning it up.
void StockadeWindow::AddQueueItems(QMenu* setup) {
  setup->addSeparator()->setObjectName("MNStockadeLine03");
  AddCommand(setup, "MNStockadeAddQueryDocs", "Add &Query Documents to Queue",
             SessionCommand(&AddQueryDocuments::MNStockadeAddQueryDocs_Click));
  // The access key is L because A belongs to Administration in the same menu.
  AddCommand(setup, "MNStockadeAddAllDocs", "Add A&ll Documents to Queue",
             SessionCommand(&AddAllDocuments::MNStockadeAddAllDocs_Click));
  AddCommand(setup, "MNStockadeAddFileParts", "Add All File Parts to Queue",
             SessionCommand(&AddFileParts::MNStockadeAddFileParts_Click));
  setup->addSeparator()->setObjectName("MNStockadeLine04");
  // The two display items open their windows through AdminWindows, while the items that fill or
  // clean the queue each make a fresh command object on the session.
  AddCommand(setup, "MNStockadeDisplayRows", "&Display pending documents",
             AdminCommand(&AdminWindows::MNStockadeDisplayRows_Click), Qt::Key_F7);
  AddCommand(setup, "MNStockadeDisplayMatterRows", "Pending documemts by matter",
             AdminCommand(&AdminWindows::MNStockadeDisplayMatterRows_Click));
  setup->addSeparator()->setObjectName("MNStockadeLine10");
  AddCommand(setup, "MNStockadeCleanup", "Cleanup NEEDS_SECURING",
             SessionCommand(&CleanupCommand::MNStockadeCleanup_Click));
}

void StockadeWindow::BuildHelpMenu() {
  QMenu* help = menuBar()->addMenu("&Help");
  help->setObjectName("MNHelpMain");
  AddCommand(help, "MNTarnOptions", "Display Current DM Settings",
             AdminCommand(&AdminWindows::MNTarnOptions_Click));
  help->addSeparator()->setObjectName("MNHelpLine01");
  AddCommand(help, "MNStockadeHelp", "&About", AppCommand(&StockadeApp::MNStockadeHelp_Click),
             Qt::Key_F1);
}

}  // namespace stockade
