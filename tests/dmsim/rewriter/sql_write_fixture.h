#pragma once

// A queue of rows in every state a claim must tell apart (free, held here or elsewhere, checked
// out, deleted, a file part, no such document), with the profiles and checkouts they refer to.

#include "dmsim/sql_fixture.h"

namespace dmsim_test {

class SqlWriteFixture : public SqlFixture {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    Run(NeedsSecuringCreate());
    Native(
        "CREATE TABLE DOCSADM.PROFILE (SYSTEM_ID INT, DOCNUMBER INT, STATUS INT, DOCNAME "
        "VARCHAR(60) COLLATE SQLSERVER_CI, READONLY_DATE DATETIME);"
        "INSERT INTO DOCSADM.PROFILE (SYSTEM_ID, DOCNUMBER, STATUS, DOCNAME) VALUES"
        " (5101, 101, 0, '1'), (5102, 102, 3, '2'), (5103, 103, 0, '3'), (5104, 104, 0, '4'),"
        " (5105, 105, 18, '5'), (5106, 106, 0, '6'), (5107, 107, 0, 'seven');"
        "CREATE TABLE DOCSADM.CHECKOUT (DOCNUMBER INT, CHECKOUT_DATE DATETIME);"
        "INSERT INTO DOCSADM.CHECKOUT VALUES (106, '2024-01-05 10:00:00.000'),"
        " (107, '2024-01-04 09:00:00.000');");
    // (TABLE_NAME, LOCKED_BY, SID, RETRY_COUNT, STATUS)
    Native(
        "INSERT INTO DOCSADM.NEEDS_SECURING (TABLE_NAME, LOCKED_BY, SID, RETRY_COUNT, STATUS) "
        "VALUES"
        " ('DOCSADM.PROFILE', '', 101, 0, 0),"       // free, document status 0
        " ('DOCSADM.PROFILE', '', 102, 0, NULL),"    // free (NULL), document status 3
        " ('DOCSADM.PROFILE', 'W2', 103, 0, 1),"     // held by another workstation
        " ('DOCSADM.PROFILE', 'M', 104, 1, 1),"      // already held by M
        " ('DOCSADM.PROFILE', '', 105, 0, 0),"       // document deleted (status 18)
        " ('DOCSADM.PROFILE', '', 106, 0, 0),"       // checked out at this very moment
        " ('DOCSADM.PROFILE', '', 107, 2, 0),"       // checked out earlier
        " ('DOCSADM.PD_FILE_PART', '', 108, 0, 0),"  // a file part
        " ('DOCSADM.PROFILE', '', 109, 0, 0);");     // no such document
  }
};

}  // namespace dmsim_test
