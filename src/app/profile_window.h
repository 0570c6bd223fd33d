#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

#include "app/dm_dialog_queries.h"

class QTreeWidget;

namespace stockade {

class Session;

// The DM profile dialog, read only: a document's profile fields, its DEFAULT_RIGHTS and its
// trustees with their rights. What it shows is read by ReadProfile when the window is made.
class ProfileWindow : public QDialog {
  Q_OBJECT

 public:
  ProfileWindow(Session& session, const std::string& library, std::int32_t doc_number,
                QWidget* parent = nullptr);
  // The same for profile details read beforehand.
  explicit ProfileWindow(const ProfileDetails& details, QWidget* parent = nullptr);

  const ProfileDetails& Details() const { return m_details; }

 private:
  void Build();

  ProfileDetails m_details;
};

}  // namespace stockade
