// The securing's rewrites of a document's whole security beside its trustee writes: the public
// row, the remove-security settings of a document without walls, and clearance securing. Each
// row that stays is written before the others go, so that no refusal leaves a document without a
// row.

#include <map>

#include "session/session.h"
#include "session/text_util.h"
#include "writers/security_writers.h"
#include "writers/writer_statements.h"

namespace stockade {

std::optional<std::int32_t> SecurityWriters::AddPublicRow(std::int32_t Sid) {
  return m_session.Sql.ExecuteCounting(writer_sql::InsertPublicRowValues(Sid));
}

bool SecurityWriters::AddPublicRowIfAbsent(std::int32_t Sid) {
  return m_session.Sql.Execute(writer_sql::InsertPublicRowIfAbsent(Sid));
}

bool SecurityWriters::RemoveAllButPublicRow(std::int32_t Sid) {
  return m_session.Sql.Execute(writer_sql::DeleteAllButPublicRow(Sid));
}

bool SecurityWriters::RemoveDenies(std::int32_t Sid) {
  return m_session.Sql.Execute(writer_sql::DeleteDenies(Sid));
}

bool SecurityWriters::RemoveAllButTrustees(std::int32_t Sid,
                                           const std::vector<std::int32_t>& kept) {
  std::string ids;
  for (const std::int32_t id : kept) ids += (ids.empty() ? "" : ", ") + FormatWhole(id);
  return m_session.Sql.Execute(writer_sql::DeleteAllButTrustees(Sid, ids));
}

bool SecurityWriters::AddClearedTrustee(std::int32_t DocNumber, std::int32_t trustee_id,
                                        AccessRights rights) {
  return m_session.Sql.Execute(writer_sql::InsertClearedTrustee(DocNumber, trustee_id, rights));
}

bool SecurityWriters::RemoveAllButCleared(
    std::int32_t DocNumber, const std::vector<std::pair<std::int32_t, AccessRights>>& cleared) {
  // One condition per level of rights, the levels in ascending order.
  std::map<AccessRights, std::string> trustees_by_rights;
  for (const auto& [trustee, rights] : cleared) {
    std::string& listed = trustees_by_rights[rights];
    listed += (listed.empty() ? "" : ", ") + FormatWhole(trustee);
  }
  std::string kept;
  for (const auto& [rights, trustees] : trustees_by_rights) {
    kept += (kept.empty() ? "" : " OR ") + std::string("(ACCESSRIGHTS = ") + FormatWhole(rights) +
            " AND PERSONORGROUP IN (" + trustees + "))";
  }
  return m_session.Sql.Execute(writer_sql::DeleteAllButCleared(DocNumber, kept));
}

}  // namespace stockade
