#pragma once

#include <QLoggingCategory>

// One category per subsystem, quiet below warnings unless switched on, e.g.
// QT_LOGGING_RULES="hoardwell.inventory.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcApp)           // "hoardwell.app": start-up, single instance
Q_DECLARE_LOGGING_CATEGORY(lcInventory)     // "hoardwell.inventory": the open file
Q_DECLARE_LOGGING_CATEGORY(lcInventoryFile) // "hoardwell.inventoryfile": working copy, save, damage check
Q_DECLARE_LOGGING_CATEGORY(lcEditors)       // "hoardwell.editors": items and locations
Q_DECLARE_LOGGING_CATEGORY(lcTable)         // "hoardwell.table": the item table's searches and reads
Q_DECLARE_LOGGING_CATEGORY(lcReports)       // "hoardwell.reports": report building, preview
Q_DECLARE_LOGGING_CATEGORY(lcTemplates)     // "hoardwell.templates": the saved report templates
Q_DECLARE_LOGGING_CATEGORY(lcBackupPage)    // "hoardwell.backup": the backup wizard's outcome
Q_DECLARE_LOGGING_CATEGORY(lcSmtp)          // "hoardwell.smtp": the mail dialogue, credentials never in clear
Q_DECLARE_LOGGING_CATEGORY(lcMailTransfer)  // "hoardwell.smtp.transfer": the mail backup's transfer
Q_DECLARE_LOGGING_CATEGORY(lcFtp)           // "hoardwell.ftp": the FTP dialogue, password never in clear
Q_DECLARE_LOGGING_CATEGORY(lcStorage)       // "hoardwell.storage": storage requests, secrets hidden
Q_DECLARE_LOGGING_CATEGORY(lcSecrets)       // "hoardwell.secrets": the credential store
