#include "host/qt_settings_store.h"

#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/error.h"

namespace host {

namespace {

constexpr const char* kSource = "SettingsStore";

// QSettings reads '/' (and on some platforms '\') in a name as a group separator. Escaping them
// (and the escape character itself) keeps every name a single, distinct entry.
QString EncodeName(const std::string& name) {
  QString out;
  for (const QChar c : QString::fromStdString(name)) {
    if (c == u'%') {
      out += QStringLiteral("%25");
    } else if (c == u'/') {
      out += QStringLiteral("%2F");
    } else if (c == u'\\') {
      out += QStringLiteral("%5C");
    } else {
      out += c;
    }
  }
  return out;
}

// The existing spelling of a name that matches without regard to case, else the name itself.
QString ExistingSpelling(const QStringList& existing, const QString& name) {
  if (existing.contains(name)) return name;
  for (const QString& candidate : existing) {
    if (candidate.compare(name, Qt::CaseInsensitive) == 0) return candidate;
  }
  return name;
}

void RequireName(const std::string& name, const char* what) {
  if (name.empty()) {
    throw platform::PlatformError(platform::kErrInvalidCall, kSource,
                                  std::string("The settings ") + what + " name is empty.");
  }
}

// Positions the settings on the section (existing spelling preferred) and returns the key's
// spelling to use.
QString EnterSection(QSettings& settings, const std::string& section, const std::string& key) {
  settings.beginGroup(ExistingSpelling(settings.childGroups(), EncodeName(section)));
  return ExistingSpelling(settings.childKeys(), EncodeName(key));
}

}  // namespace

QtSettingsStore::QtSettingsStore(std::filesystem::path folder) : m_folder(std::move(folder)) {}

std::filesystem::path QtSettingsStore::FilePath(const std::string& app_name) const {
  std::filesystem::path folder = m_folder;
  if (folder.empty()) {
    folder =
        std::filesystem::path(
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString()) /
        "stockade";
  }
  std::string file_name = app_name;
  for (char& c : file_name) {
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  }
  return folder / (file_name + ".ini");
}

std::string QtSettingsStore::GetSetting(const std::string& app_name, const std::string& section,
                                        const std::string& key, const std::string& default_value) {
  RequireName(app_name, "application");
  RequireName(section, "section");
  RequireName(key, "key");
  QSettings settings(QString::fromStdString(FilePath(app_name).string()), QSettings::IniFormat);
  const QString stored_key = EnterSection(settings, section, key);
  const QVariant value = settings.value(stored_key);
  if (!value.isValid()) return default_value;
  // A hand-edited value with unquoted commas reads back as a list.
  if (value.typeId() == QMetaType::QStringList) {
    return value.toStringList().join(u',').toStdString();
  }
  return value.toString().toStdString();
}

void QtSettingsStore::SaveSetting(const std::string& app_name, const std::string& section,
                                  const std::string& key, const std::string& value) {
  RequireName(app_name, "application");
  RequireName(section, "section");
  RequireName(key, "key");
  const std::filesystem::path path = FilePath(app_name);
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  QSettings settings(QString::fromStdString(path.string()), QSettings::IniFormat);
  const QString stored_key = EnterSection(settings, section, key);
  settings.setValue(stored_key, QString::fromStdString(value));
  settings.endGroup();
  settings.sync();
  if (settings.status() != QSettings::NoError) {
    throw platform::PlatformError(platform::kErrPermissionDenied, kSource,
                                  "The settings file " + path.string() + " cannot be written.");
  }
}

}  // namespace host
